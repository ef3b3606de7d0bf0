// One interface for every kind of source a search asks (the built-in site, Torznab indexers, sites read
// through definitions), one row type and one outcome type for all of them, and the one sink through which a
// search's rows reach whoever shows them. The runner (search/search_runner.h) joins the three.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "search/builtin_page.h"
#include "text/encoding.h"
#include "text/text.h"

namespace lunvek {

// One row as the list shows it, with what lies beside the six columns.
struct SourceRow {
    ResultRow row;
    std::optional<int> seeders;
    int source = 0;  // the source's place in the search's list, counted from 0
    // UTF-8: an indexer's download link (it carries the indexer's key), "" for none. The window asks
    // magnet_from_download_link (search/download_link.h) for a magnet with it when the row's link is empty.
    std::string download_link;
    // The row's texts are UTF-8, not code page 936: a definition's site, whose text may be in any script.
    bool utf8 = false;
};

// How one source's search ended.
enum class SourceEnd {
    results,         // it was read to its end (any number of rows, none included)
    none_found,      // it said, or showed, that nothing matches the keyword
    unreachable,     // no usable answer: no connection, no time left, an answer cut short or empty
    refused,         // it answered with a refusal: an HTTP error, a refused key, a rate limit, an error of its own
    layout_changed,  // it answered, but in a shape that can no longer be read
    stopped,         // nobody listened any more
};

struct SourceOutcome {
    SourceEnd end = SourceEnd::results;
    // UTF-8: the short word the user reads for a failed source ("unreachable", "HTTP 503", "API key refused");
    // "" unless failed().
    std::string word;
    // none_found: the keyword as the source repeated it on its page; "" when it repeats none.
    Text echo;

    [[nodiscard]] bool failed() const {
        return end == SourceEnd::unreachable || end == SourceEnd::refused || end == SourceEnd::layout_changed;
    }
};

// What a source talks to while it searches: the runner gives each source one of its own. Calls come from
// the source's thread.
class SourceFeed {
  public:
    // The keyword (code page 936) as it is now, for a source that follows an edited keyword box (the built-in
    // site, before each of its numbered pages); nothing once nobody is listening.
    virtual std::optional<Text> keyword() = 0;
    // The keyword the search started with, in UTF-8 as the user typed it: sites read through definitions are
    // asked with it, so a character code page 936 lacks reaches them.
    virtual std::string typed_keyword() = 0;
    // False once nobody would see more of this search: asked often while answers are awaited.
    virtual bool listening() = 0;
    // Set once nobody listens: a request waiting for bytes ends at once. Valid while the search runs.
    [[nodiscard]] virtual const std::atomic<bool>* cancel_flag() const = 0;
    // The source's first answer holds results: the rows of an earlier search may go now, before any row of
    // this one is ready.
    virtual void results_coming() = 0;
    // The rows of one page (or one row), in the source's order; their `source` is set here. False: nobody
    // listens any more, and the source stops.
    virtual bool add_rows(std::vector<SourceRow> rows) = 0;

  protected:
    ~SourceFeed() = default;
};

// One kind of source. A search calls search() once, on a thread of its own, and may run other sources'
// searches at the same time: a Source holds no state of one search.
class Source {
  public:
    virtual ~Source() = default;

    // As the source column and the status line name it: UTF-8, on one line, without a key.
    [[nodiscard]] virtual const std::string& name() const = 0;
    // Searches `keyword` (code page 936, as the search read it at its start), handing rows to the feed as they
    // are read; returns once every page was read, the source failed, or nobody listens.
    virtual SourceOutcome search(const Text& keyword, SourceFeed& feed) = 0;
};

// A source that gave no answer the search could use, as the user reads it. UTF-8.
struct SourceFailure {
    std::string name;
    std::string word;  // "unreachable", "API key refused", "HTTP 503" ...
};

// Where one search delivers: the window's sink, or a test's. Calls never overlap (the runner holds a lock
// around each), but they come from the sources' threads.
class SearchSink {
  public:
    virtual ~SearchSink() = default;

    // The keyword (code page 936); nothing once nobody is listening.
    virtual std::optional<Text> keyword() = 0;
    // `keyword` in UTF-8 as the user typed it. By default it is converted back from code page 936.
    virtual std::string typed_keyword(const Text& keyword) { return ansi_to_utf8(keyword); }
    // False once nobody would see more rows (the window went, another search took its place).
    virtual bool listening() = 0;
    // The search has something to show: the rows of an earlier search go. `names` are the sources' names in
    // list order. Called once, before the first row and before finished(); never for a search that ends
    // with no_results() or that had no source to ask, so an earlier search's rows stay then.
    virtual void begin(const std::vector<std::string>& names) = 0;
    // The rows of one page of one source, in that page's order.
    virtual void add_rows(const std::vector<SourceRow>& rows) = 0;
    // Every source said it found nothing; `echo` is the keyword as a source repeated it, or the keyword itself
    // when none did. The search then ends.
    virtual void no_results(const Text& echo) = 0;
    // Every source has ended: `rows` rows were added in all; `failed` are the sources that failed, in list
    // order.
    virtual void finished(int rows, const std::vector<SourceFailure>& failed) = 0;
};

}  // namespace lunvek
