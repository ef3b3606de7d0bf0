#include "search/builtin_source.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "search/page_fetch.h"
#include "search/torznab_page.h"
#include "text/encoding.h"
#include "text/trace.h"

namespace lunvek {

namespace {

// How often a search that waits looks whether anybody still listens.
constexpr std::chrono::milliseconds listen_interval{50};

// Developer trace: a page the search read nothing from, with the start of what it held.
void trace_page_without_markers(const Text& keyword, const Text& address, const Text& page, const std::string& what) {
    if (trace_enabled()) {
        trace("search for \"" + ansi_to_utf8(keyword) + "\": " + what + " (" +
              trace_bytes(without_secrets(address), 200) + ", " + std::to_string(page.size()) +
              " bytes: " + trace_bytes(page, 80) + ")");
    }
}

bool await_answer(PageFetch& fetch, SourceFeed& feed) {
    while (!fetch.wait_for(listen_interval)) {
        if (!feed.listening()) {
            return false;
        }
    }
    return true;
}

bool pause_until(std::chrono::steady_clock::time_point until, SourceFeed& feed) {
    for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
        if (!feed.listening()) {
            return false;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(listen_interval, until - now));
    }
    return feed.listening();
}

// Pages asked for and not yet handed over, in page order, and pages dropped unread. A dropped page is left to
// end rather than cut short: it keeps its slot until then, so the site never serves more than the pages in
// flight, and over HTTP/1.1 its connection stays open for the next page. Gone out of scope (the search ended,
// or nobody listens), everything still in flight is cancelled before any is waited for, so that ending with
// four pages in flight costs the time of one.
class PagesAhead {
  public:
    ~PagesAhead() {
        for (const auto& fetch : pages_) {
            fetch->cancel();
        }
        for (const auto& fetch : dropped_) {
            fetch->cancel();
        }
    }

    // Every page asked for so far is dropped unread.
    void drop_all() {
        std::erase_if(dropped_, [](const std::unique_ptr<PageFetch>& fetch) {
            return fetch->wait_for(std::chrono::milliseconds(0));
        });
        for (auto& fetch : pages_) {
            dropped_.push_back(std::move(fetch));
        }
        pages_.clear();
    }
    [[nodiscard]] bool empty() const { return pages_.empty(); }
    [[nodiscard]] PageFetch& front() { return *pages_.front(); }
    void push_back(std::unique_ptr<PageFetch> fetch) { pages_.push_back(std::move(fetch)); }
    std::unique_ptr<PageFetch> take_front() {
        std::unique_ptr<PageFetch> fetch = std::move(pages_.front());
        pages_.pop_front();
        return fetch;
    }

  private:
    std::deque<std::unique_ptr<PageFetch>> pages_;
    std::vector<std::unique_ptr<PageFetch>> dropped_;
};

// The text of the page `fetch` asks for, once it came. A rate-limited answer makes the search `polite` and
// is asked once more when the wait it names is over (counted from its arrival); limited again, the page
// failed and has no text. Nothing once nobody listens.
std::optional<Text> settled_page(std::unique_ptr<PageFetch>& fetch, SourceFeed& feed, bool& polite) {
    if (!await_answer(*fetch, feed)) {
        return std::nullopt;
    }
    if (fetch->answer().limited()) {
        polite = true;
        const auto wait = std::min(fetch->answer().retry_after.value_or(default_polite_wait), longest_polite_wait);
        if (!pause_until(fetch->answer().arrived + wait, feed)) {
            return std::nullopt;
        }
        fetch = std::make_unique<PageFetch>(fetch->address(), fetch->keyword());
        if (!await_answer(*fetch, feed)) {
            return std::nullopt;
        }
        if (fetch->answer().limited()) {
            if (trace_enabled()) {
                trace("search page refused twice, status " + std::to_string(fetch->answer().status) + " (" +
                      trace_bytes(without_secrets(fetch->address()), 200) + ")");
            }
            return Text{};
        }
    }
    return page_text(fetch->answer().body);
}

// Pages 1 to `pages`, the keyword read again at every page's turn, their rows handed over one at a time.
// False once nobody listens.
bool read_numbered_pages(const std::string& base, int pages, bool polite, SourceFeed& feed) {
    // The first is the page whose turn comes next. Going out of scope (a return) cancels what is in flight.
    PagesAhead ahead;
    int next_to_ask = 1;
    for (int p = 1; p <= pages; ++p) {
        // Read again at every page's turn, as if no page had been asked before: an edited keyword applies to
        // this page and the later ones, and whatever was asked with the old one goes unread.
        const std::optional<Text> keyword = feed.keyword();
        if (!keyword) {
            return false;  // nobody would see the rest
        }
        if (!ahead.empty() && ahead.front().keyword() != *keyword) {
            ahead.drop_all();
            next_to_ask = p;
        }
        const int depth = polite ? 1 : pages_in_flight;
        for (; next_to_ask <= pages && next_to_ask < p + depth; ++next_to_ask) {
            ahead.push_back(std::make_unique<PageFetch>(search_address(base, *keyword, next_to_ask), *keyword));
        }
        std::unique_ptr<PageFetch> fetch = ahead.take_front();
        const std::optional<Text> page = settled_page(fetch, feed, polite);
        if (!page) {
            return false;
        }
        const std::vector<ResultRow> rows = result_rows(*page, base);
        if (rows.empty()) {
            trace_page_without_markers(
                *keyword, fetch->address(), *page,
                "result page " + std::to_string(p) + " of " + std::to_string(pages) + " yields no results");
        }
        // One row at a time, as the list always filled: each row is in the window before the next is read.
        for (const ResultRow& row : rows) {
            if (!feed.add_rows({SourceRow{row, std::nullopt, 0, {}}})) {
                return false;
            }
        }
    }
    return true;
}

SourceOutcome stopped_outcome() {
    return {SourceEnd::stopped, {}, {}};
}

}  // namespace

SourceOutcome BuiltinSource::search(const Text& keyword, SourceFeed& feed) {
    bool polite = false;
    auto first = std::make_unique<PageFetch>(search_address(base_, keyword), keyword);
    const std::optional<Text> page = settled_page(first, feed, polite);
    if (!page) {
        return stopped_outcome();
    }
    if (Text echo = no_results_echo(*page); !echo.empty()) {
        return {SourceEnd::none_found, {}, echo};
    }
    feed.results_coming();

    const int pages = result_page_count(*page);
    SourceOutcome end;
    if (pages == 0) {
        trace_page_without_markers(keyword, first->address(), *page,
                                   "the first page holds neither the no-results echo nor a page count");
        if (page->empty()) {
            end = {SourceEnd::unreachable, torznab_status_word(TorznabStatus::unreachable), {}};
        } else if (!alone_) {
            end = {SourceEnd::layout_changed, "no result pages", {}};
        }
    }
    first.reset();
    return read_numbered_pages(base_, pages, polite, feed) ? end : stopped_outcome();
}

}  // namespace lunvek
