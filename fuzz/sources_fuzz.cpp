// The sources file's reader on arbitrary text, as the user may have written it: a problem is told exactly when
// something was not taken in, it names the file and a line the text has, and every source kept has a url and
// a name. What the window shows (names, problems) is UTF-8. toml++ is Debian's shared library, not
// instrumented: the coverage that guides the run is this project's reading of the parsed table.
#include <toml++/toml.h>
#include <algorithm>

#include "fuzz_support.h"
#include "search/sources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string file = "sources.toml";
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const lunvek::SourcesRead read = lunvek::parse_sources(text, file);

    // Anything left out is told, and a file not read whole is never rewritten.
    FUZZ_CHECK(read.problem.empty() == read.may_rewrite);
    FUZZ_CHECK(lunvek::fuzz::is_utf8(read.problem));
    if (!read.problem.empty()) {
        FUZZ_CHECK(read.problem.starts_with(file + ": ") || read.problem.starts_with(file + " line "));
    }
    if (read.problem.starts_with(file + " line ")) {
        const std::string_view rest = std::string_view(read.problem).substr(file.size() + 6);
        const auto end = rest.find(": ");
        FUZZ_CHECK(end != std::string_view::npos && end > 0 && end <= 9);
        const std::string number(rest.substr(0, end));
        FUZZ_CHECK(std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }));
        const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        FUZZ_CHECK(std::stoul(number) >= 1 && std::stoul(number) <= lines);
    }

    for (const lunvek::TorznabSourceConfig& source : read.sources.torznab) {
        FUZZ_CHECK(!source.url.empty() && !source.name.empty());
        FUZZ_CHECK(lunvek::fuzz::is_utf8(source.name) && lunvek::fuzz::is_utf8(source.url) &&
                   lunvek::fuzz::is_utf8(source.apikey));
    }
    // The same text parsed here again: a text that is not TOML keeps the built-in site alone, and a read without
    // a problem kept every [[torznab]] table and the built-in flag as written.
    toml::table root;
    try {
        root = toml::parse(text, file);
    } catch (const toml::parse_error&) {
        FUZZ_CHECK(!read.may_rewrite && read.sources.builtin_enabled && read.sources.torznab.empty());
        return 0;
    }
    const toml::array* tables = root["torznab"].as_array();
    FUZZ_CHECK(read.sources.torznab.size() <= (tables != nullptr ? tables->size() : 0));
    if (read.may_rewrite) {
        FUZZ_CHECK(read.sources.torznab.size() == (tables != nullptr ? tables->size() : 0));
        FUZZ_CHECK(read.sources.builtin_enabled == root["builtin"]["enabled"].value_or(true));
    }
    return 0;
}
