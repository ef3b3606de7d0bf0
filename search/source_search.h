// One search over several sources at once: the built-in site and the user's Torznab indexers, each asked on a
// thread of its own and each source's pages in order, with every page's rows handed on as it arrives. A
// search of the built-in site alone does not come here: it runs search_loop's run_search as it always did.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "search/search_page.h"
#include "search/site_definition.h"
#include "search/sources.h"
#include "search/torznab_source.h"
#include "text/encoding.h"
#include "text/text.h"

namespace lunvek {

// The built-in site as the source column names it. UTF-8.
inline constexpr char builtin_source_name[] = "内置站点";

// What one search asks, in the order the sources are listed: the built-in site first when it is enabled.
struct SearchSources {
    bool builtin = true;
    std::vector<TorznabSource> torznab;
    std::vector<std::shared_ptr<const SiteDefinition>> sites;  // after the indexers

    [[nodiscard]] int count() const {
        return (builtin ? 1 : 0) + static_cast<int>(torznab.size()) + static_cast<int>(sites.size());
    }
    // The built-in site alone: the search the program was made for, run as it always ran.
    [[nodiscard]] bool builtin_alone() const { return builtin && torznab.empty() && sites.empty(); }
    // Every source's name, in list order (UTF-8).
    [[nodiscard]] std::vector<std::string> names() const;
};

// The enabled sources of a sources file, its sites left out: they need their definitions read.
SearchSources enabled_sources(const Sources& sources);

struct SiteDefinitionsRead {
    std::vector<std::shared_ptr<const SiteDefinition>> definitions;
    // UTF-8, one for each enabled site that cannot be searched: its definition is missing or refused.
    std::vector<std::string> problems;
};

// The definitions of the enabled [[site]] sources, each looked for in `folders` in order (see
// site_definition_folders); a site whose definition is missing or refused is left out with a problem.
SiteDefinitionsRead read_enabled_sites(const Sources& sources, const std::vector<std::filesystem::path>& folders);

// One row as the list shows it, with what lies beside the six columns.
struct SourceRow {
    ResultRow row;
    std::optional<int> seeders;
    int source = 0;  // index into SearchSources::names()
    // UTF-8: an indexer's download link (it carries the indexer's key), "" for none. The window asks
    // magnet_from_download_link (search/download_link.h) for a magnet with it when the row's link is empty.
    std::string download_link;
    // The row's texts are UTF-8, not code page 936: a definition's site, whose text may be in any script.
    bool utf8 = false;
};

// A source that gave no answer the search could use, as the user reads it. UTF-8.
struct SourceFailure {
    std::string name;
    std::string word;  // "unreachable", "API key refused", "HTTP 503" ...
};

// Where a search of several sources delivers. Calls never overlap (the search holds a lock around each), but
// they come from the sources' threads.
class SourcesSink {
  public:
    virtual ~SourcesSink() = default;

    // The keyword (code page 936); nothing once nobody is listening. The built-in site asks again before
    // each of its pages, as its loop always does; the indexers are asked with the keyword read at the start.
    virtual std::optional<Text> keyword() = 0;
    // The keyword `keyword()` gave, in UTF-8 as the user typed it: the sites read through definitions are asked
    // with it, so a character code page 936 lacks reaches them. By default it is converted back.
    virtual std::string typed_keyword(const Text& keyword) { return ansi_to_utf8(keyword); }
    // False once nobody would see more rows (the window went): the sources then stop asking for pages.
    virtual bool listening() = 0;
    // The search starts: the rows of an earlier search go. `names` are the sources' names in list order.
    virtual void begin(const std::vector<std::string>& names) = 0;
    // The rows of one page of one source, in that page's order.
    virtual void add_rows(const std::vector<SourceRow>& rows) = 0;
    // Every source answered and none found anything; `echo` is the keyword as the built-in site repeats it,
    // or the keyword itself without one. The search then ends.
    virtual void no_results(const Text& echo) = 0;
    // Every source has ended: `rows` rows were added in all; `failed` are the sources that failed, in list order.
    virtual void finished(int rows, const std::vector<SourceFailure>& failed) = 0;
};

// Asks every source of `sources` at the same time and returns when the last one has ended. `base` is the
// built-in site. Worker thread.
void run_source_search(const std::string& base, const SearchSources& sources, SourcesSink& sink);

}  // namespace lunvek
