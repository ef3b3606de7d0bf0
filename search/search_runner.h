// One search over any list of sources, the built-in site alone included: every source asked on a thread of its
// own, each source's pages in order, every page's rows handed to the one sink as they arrive, and one end.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "search/site_definition.h"
#include "search/source.h"
#include "search/sources.h"

namespace lunvek {

using SourceList = std::vector<std::unique_ptr<Source>>;

// The names of `sources`, in list order (UTF-8).
std::vector<std::string> source_names(const SourceList& sources);

struct SiteDefinitionsRead {
    std::vector<std::shared_ptr<const SiteDefinition>> definitions;
    // UTF-8, one for each enabled site that cannot be searched: its definition is missing or refused.
    std::vector<std::string> problems;
};

// The definitions of the enabled [[site]] sources, each looked for in `folders` in order (see
// site_definition_folders); a site whose definition is missing or refused is left out with a problem.
SiteDefinitionsRead read_enabled_sites(const Sources& sources, const std::vector<std::filesystem::path>& folders);

struct SearchSources {
    SourceList sources;                 // in list order: the built-in site when enabled, the indexers, then the sites
    std::vector<std::string> problems;  // of the sites left out (read_enabled_sites)
};

// The enabled sources of a sources file, as one search asks them. `builtin_base` is the built-in site's scheme
// and host; `site_folders` are where definitions are looked for.
SearchSources enabled_sources(const Sources& sources, const std::string& builtin_base,
                              const std::vector<std::filesystem::path>& site_folders);

// Reads the keyword from `sink`, asks every source of `sources` at the same time and returns when the last one
// has ended, after the sink heard how the search ended: no_results when every source found nothing (none
// failed), finished otherwise; nothing more once nobody listens. With no source at all it finishes with 0
// rows and never begins. Worker thread.
void run_search(const SourceList& sources, SearchSink& sink);

}  // namespace lunvek
