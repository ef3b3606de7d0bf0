/*
 * Fetches one definition's site for one keyword and turns the fetch into a source outcome.
 * DefinitionFetch::run asks the first page, sorts out its failures, reads it with
 * read_definition_page, hands its rows on, and then either keeps several counted pages in flight
 * or asks the later pages one at a time. await and pause ask the listening callback every
 * listen_interval, so a search nobody watches any more stops between answers. The fetch's one
 * DefinitionOutcome is updated as it goes: read counts pages, hand_on counts rows, and failed sets
 * the status. DefinitionSource::search wraps the rows as SourceRows and maps the status to a
 * SourceEnd.
 */
#include "search/definition_source.h"

#include <chrono>
#include <deque>
#include <memory>
#include <thread>

#include "search/page_fetch.h"
#include "search/torznab_page.h"
#include "text/trace.h"

namespace lunvek {

namespace {

// How often a fetch that waits looks whether anybody still listens.
constexpr std::chrono::milliseconds listen_interval{50};

// Pages in flight at once when the page count is known, as the built-in search keeps them.
constexpr std::size_t pages_in_flight = 4;

// An empty function means no listener was given, and that counts as listening, so
// fetch_definition's default argument never stops a fetch.
bool still_listening(const std::function<bool()>& listening) {
    return !listening || listening();
}

// Returns false as soon as the listener gives up while the answer is still pending, and true once
// wait_for reports the answer.
bool await(PageFetch& fetch, const std::function<bool()>& listening) {
    while (!fetch.wait_for(listen_interval)) {
        if (!still_listening(listening)) {
            return false;
        }
    }
    return true;
}

// Sleeps in slices of at most listen_interval; a 120 ms delay, for example, sleeps 50, 50 and then
// 20 ms.
bool pause(std::chrono::milliseconds length, const std::function<bool()>& listening) {
    const auto until = std::chrono::steady_clock::now() + length;
    for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
        if (!still_listening(listening)) {
            return false;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(listen_interval, until - now));
    }
    // The listener is asked once more after the whole wait, so one that stopped during the last
    // slice ends the fetch before the next page is asked.
    return still_listening(listening);
}

// Status 0 means no HTTP answer, which is unreachable; any status outside 200 to 299, such as 404,
// is http_error, and the number is kept for word(). Later pages pass through here too, so their
// failure becomes the whole fetch's outcome.
bool failed(const PageAnswer& answer, DefinitionOutcome& outcome) {
    if (answer.status == 0) {
        outcome.status = DefinitionStatus::unreachable;
        outcome.http_status = 0;
        return true;
    }
    if (answer.status < 200 || answer.status > 299) {
        outcome.status = DefinitionStatus::http_error;
        outcome.http_status = answer.status;
        return true;
    }
    return false;
}

void trace_changed(const SiteDefinition& definition, const std::string& address, const PageAnswer& answer,
                   const DefinitionPage& page) {
    if (trace_enabled()) {
        trace("site definition \"" + definition.name + "\" (" + definition.file + "): the first page of " +
              trace_bytes(without_secrets(address), 200) + " (" + std::to_string(answer.body.size()) +
              " bytes: " + trace_bytes(answer.body, 80) + ") matched neither no_results nor a result" +
              (page.blank_rows > 0 ? " with a name or a magnet (" + std::to_string(page.blank_rows) + " without)"
                                   : std::string()));
    }
}

// Holds references to the caller's definition, keyword and callbacks, so it lives only for the one
// run() call that fetch_definition makes.
class DefinitionFetch {
  public:
    DefinitionFetch(const SiteDefinition& definition, const std::string& keyword, const DefinitionPageRows& on_rows,
                    const std::function<bool()>& listening)
        : definition_(definition), keyword_(keyword), on_rows_(on_rows), listening_(listening) {}

    DefinitionOutcome run() {
        outcome_.first_address = definition_address(definition_, keyword_, 0);
        PageFetch first(outcome_.first_address, {}, definition_.user_agent);
        if (!await(first, listening_) || failed(first.answer(), outcome_)) {
            return outcome_;
        }
        // The empty body is checked before it is read, so an empty 2xx page is told apart from a
        // layout that no longer matches.
        if (first.answer().body.empty()) {
            outcome_.status = DefinitionStatus::empty_page;
            return outcome_;
        }
        const DefinitionPage page = read(first.answer(), true);
        if (page.no_results) {
            outcome_.no_results = true;
            return outcome_;
        }
        // Rows without a name or a magnet are already left out of page.rows, so a page holding
        // only those ends here too.
        if (page.rows.empty()) {
            // A scan cut short explains a page without results better than a changed layout does.
            outcome_.status =
                page.stopped_by_limit ? DefinitionStatus::stopped_by_limit : DefinitionStatus::layout_changed;
            if (!page.stopped_by_limit) {
                trace_changed(definition_, outcome_.first_address, first.answer(), page);
            }
            return outcome_;
        }
        if (!hand_on(page)) {
            return outcome_;
        }
        // Only the optional's presence is tested, so a definition that gives a delay of 0 still
        // has its pages asked one at a time.
        if (page.page_count && !definition_.request_delay_ms) {
            read_counted_pages(*page.page_count);
        } else {
            read_pages_in_turn(page);
        }
        return outcome_;
    }

  private:
    DefinitionPage read(const PageAnswer& answer, bool first) {
        // Counted before the page is read, so pages includes the first page and every later page
        // whose answer was read.
        ++outcome_.pages;
        return read_definition_page(definition_, definition_page_text(definition_, answer.body), first);
    }

    bool hand_on(const DefinitionPage& page) {
        outcome_.rows += static_cast<int>(page.rows.size());
        // A page without rows succeeds without calling on_rows_; otherwise the listener's answer
        // decides whether the fetch goes on.
        return page.rows.empty() || on_rows_(page.rows);
    }

    // Pages 2 to `count`, up to four in flight, handed on in page order.
    void read_counted_pages(int count) {
        // Trace for a count of 3: at index 1, pages 1 and 2 are asked and page 1 is awaited and
        // popped; at index 2, nothing is left to ask and page 2 is awaited. Returning early
        // destroys the fetches still in the deque.
        std::deque<std::unique_ptr<PageFetch>> ahead;
        int next_to_ask = 1;
        for (int index = 1; index < count; ++index) {
            // Keeps at most pages_in_flight fetches waiting and never asks past count - 1, so each
            // pop makes room for the next page.
            while (next_to_ask < count && ahead.size() < pages_in_flight) {
                ahead.push_back(std::make_unique<PageFetch>(definition_address(definition_, keyword_, next_to_ask),
                                                            Text(), definition_.user_agent));
                ++next_to_ask;
            }
            PageFetch& fetch = *ahead.front();
            if (!await(fetch, listening_) || failed(fetch.answer(), outcome_)) {
                return;  // the pages still in flight are cancelled as they go
            }
            if (!hand_on(read(fetch.answer(), false))) {
                return;
            }
            ahead.pop_front();
        }
    }

    // One page at a time: while the page says there is a next one, or up to the count with a delay between.
    void read_pages_in_turn(DefinitionPage page) {
        // max_pages bounds the loop whether or not the page says there are more.
        for (int index = 1; index < definition_.max_pages; ++index) {
            // With a count, the loop goes on up to it; without one, it follows the next_page of
            // the page it read last.
            const bool more = page.page_count ? index < *page.page_count : page.next_page;
            if (!more) {
                return;
            }
            if (definition_.request_delay_ms &&
                !pause(std::chrono::milliseconds(*definition_.request_delay_ms), listening_)) {
                return;
            }
            // Saved before `page` is overwritten by the next page's reading.
            const std::optional<int> count = page.page_count;
            PageFetch fetch(definition_address(definition_, keyword_, index), Text(), definition_.user_agent);
            if (!await(fetch, listening_) || failed(fetch.answer(), outcome_)) {
                return;
            }
            page = read(fetch.answer(), false);
            page.page_count = count;  // the first page's count holds for the whole search
            // A page without rows ends the paging, whatever its next_page says.
            if (page.rows.empty() || !hand_on(page)) {
                return;
            }
        }
    }

    const SiteDefinition& definition_;
    const std::string& keyword_;
    const DefinitionPageRows& on_rows_;
    const std::function<bool()>& listening_;
    DefinitionOutcome outcome_;
};

}  // namespace

// ok has no word. The return after the switch covers a value that none of the cases names.
std::string DefinitionOutcome::word(const SiteDefinition& definition) const {
    switch (status) {
        case DefinitionStatus::ok:
            return {};
        case DefinitionStatus::unreachable:
            return torznab_status_word(TorznabStatus::unreachable);
        case DefinitionStatus::http_error:
            return torznab_status_word(TorznabStatus::http_error, http_status);
        case DefinitionStatus::empty_page:
            return "the site sent an empty page";
        case DefinitionStatus::layout_changed:
            return "the pages of " + definition.name + " no longer match its definition";
        case DefinitionStatus::stopped_by_limit:
            return "an expression of " + definition.name + " stopped at the engine's work limit";
    }
    return {};
}

DefinitionOutcome fetch_definition(const SiteDefinition& definition, const std::string& keyword,
                                   const DefinitionPageRows& on_rows, const std::function<bool()>& listening) {
    return DefinitionFetch(definition, keyword, on_rows, listening).run();
}

// The Text argument is ignored; the site is asked with the UTF-8 keyword the feed reports as
// typed.
SourceOutcome DefinitionSource::search(const Text& /*keyword*/, SourceFeed& feed) {
    const DefinitionOutcome outcome = fetch_definition(
        *definition_, feed.typed_keyword(),
        [&feed](const std::vector<DefinitionRow>& rows) {
            std::vector<SourceRow> listed;
            listed.reserve(rows.size());
            for (const DefinitionRow& row : rows) {
                SourceRow source_row{{row.name, row.date, row.size, row.files, row.magnet}, row.seeders, 0, {}};
                // The definition rows are already UTF-8, and this flag carries that fact with
                // them.
                source_row.utf8 = true;
                listed.push_back(std::move(source_row));
            }
            return feed.add_rows(std::move(listed));
        },
        [&feed] { return feed.listening(); });
    SourceEnd end = SourceEnd::results;
    switch (outcome.status) {
        case DefinitionStatus::ok:
            // An ok fetch with the site's no-results answer, or with no rows counted, ends
            // none_found.
            end = outcome.no_results || outcome.rows == 0 ? SourceEnd::none_found : SourceEnd::results;
            break;
        case DefinitionStatus::unreachable:
        case DefinitionStatus::empty_page:
            end = SourceEnd::unreachable;
            break;
        case DefinitionStatus::http_error:
            end = SourceEnd::refused;
            break;
        case DefinitionStatus::layout_changed:
        case DefinitionStatus::stopped_by_limit:
            end = SourceEnd::layout_changed;
            break;
    }
    SourceOutcome source{end, {}, {}};
    // A failed end carries the word the user sees; otherwise a listener that has gone means the
    // rows handed on may not be everything.
    if (source.failed()) {
        source.word = outcome.word(*definition_);
    } else if (!feed.listening()) {
        source.end = SourceEnd::stopped;  // the fetch gave up: its rows are not all the site has
    }
    return source;
}

}  // namespace lunvek
