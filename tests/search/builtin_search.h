// A search of the built-in site alone, down the one road every search takes: the runner, one source.
#pragma once

#include <memory>
#include <string>

#include "search/builtin_source.h"
#include "search/search_runner.h"

namespace lunvek::testing {

inline void search_builtin(const std::string& base, SearchSink& sink) {
    SourceList sources;
    sources.push_back(std::make_unique<BuiltinSource>(base, true));
    run_search(sources, sink);
}

}  // namespace lunvek::testing
