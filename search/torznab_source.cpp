// The fetch loop of one Torznab source over the net layer's synchronous request.
#include "search/torznab_source.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <set>
#include <thread>

#include "net/http_request.h"
#include "net/http_status.h"

namespace lunvek {

namespace {

std::atomic<std::chrono::milliseconds::rep> default_timeout_ms{30'000};

// What tells two items of a source apart across pages.
const std::string& item_key(const TorznabItem& item) {
    if (!item.guid.empty()) {
        return item.guid;
    }
    if (!item.info_hash.empty()) {
        return item.info_hash;
    }
    return item.magnet_url.empty() ? item.link : item.magnet_url;
}

bool is_error_element(TorznabStatus status) {
    return status == TorznabStatus::key_refused || status == TorznabStatus::limit_reached ||
           status == TorznabStatus::indexer_error;
}

// What every request of one search (or one check) shares: the time it ends by, and who may end it early.
class Budget {
  public:
    Budget(std::chrono::milliseconds timeout, const std::atomic<bool>* cancel)
        : deadline_(std::chrono::steady_clock::now() + timeout), cancel_(cancel) {}

    [[nodiscard]] const std::atomic<bool>* cancel() const { return cancel_; }
    [[nodiscard]] bool cancelled() const { return cancel_ != nullptr && cancel_->load(); }
    [[nodiscard]] std::chrono::milliseconds left() const {
        return std::chrono::ceil<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    }

    // Sleeps for `wait`; false, early, once cancelled.
    [[nodiscard]] bool pause(std::chrono::seconds wait) const {
        const auto until = std::chrono::steady_clock::now() + wait;
        for (auto now = std::chrono::steady_clock::now(); now < until; now = std::chrono::steady_clock::now()) {
            if (cancelled()) {
                return false;
            }
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(cancel_check_interval, until - now));
        }
        return !cancelled();
    }

  private:
    static constexpr std::chrono::milliseconds cancel_check_interval{50};
    std::chrono::steady_clock::time_point deadline_;
    const std::atomic<bool>* cancel_;
};

bool is_limited(int http_status) {
    return http_status == 429 || http_status == 503;
}

// One request, asked once more after the wait a rate-limited answer names when that wait fits in the time
// left; false, with `outcome` saying why, when no usable answer came. Adds to outcome.requests.
bool request_answer(const Text& address, const Budget& budget, TorznabOutcome& outcome, Bytes& body) {
    for (bool asked_again = false;; asked_again = true) {
        const std::chrono::milliseconds left = budget.left();
        if (left.count() <= 0) {
            outcome.status = TorznabStatus::timed_out;
            return false;
        }
        HttpRequestOptions options;
        // The key is in the address: a Referer would hand it on, to the indexer's logs and to wherever it
        // redirects.
        options.no_referer = true;
        options.cancel = budget.cancel();
        options.max_body_bytes = torznab_max_answer_bytes;
        options.time_limit = left;
        body = http_request(address, options);
        ++outcome.requests;
        outcome.http_status = response_status(options.response_headers);
        if (budget.cancelled()) {
            outcome.status = TorznabStatus::stopped;
            return false;
        }
        // Given up for time once an answer had begun (a stall or the deadline), or for the deadline before it.
        if (options.timed_out && (outcome.http_status != 0 || budget.left().count() <= 0)) {
            outcome.status = TorznabStatus::timed_out;
            return false;
        }
        if (outcome.http_status == 0) {
            outcome.status = TorznabStatus::unreachable;
            return false;
        }
        // Read, part of a page would pass for a page with fewer items, or for a malformed one.
        if (options.cut_short) {
            outcome.status = TorznabStatus::cut_short;
            return false;
        }
        // The transport ends the transfer at the cap: what it kept is a cut document.
        if (options.body_cut) {
            outcome.status = TorznabStatus::too_large;
            return false;
        }
        const auto wait =
            is_limited(outcome.http_status) ? retry_after(options.response_headers, std::time(nullptr)) : std::nullopt;
        if (!wait) {
            return true;
        }
        if (asked_again || *wait >= budget.left()) {
            outcome.status = TorznabStatus::rate_limited;
            outcome.retry_after = static_cast<int>(wait->count());
            outcome.error_detail = parse_torznab_page(body).error_detail;
            return false;
        }
        if (!budget.pause(*wait)) {
            outcome.status = TorznabStatus::stopped;
            return false;
        }
    }
}

// A page's failure into the outcome; false when the page failed. An indexer may send its error element with
// an error status: the element says more than the status.
bool page_usable(TorznabPage& page, TorznabOutcome& outcome) {
    const bool http_ok = outcome.http_status >= 200 && outcome.http_status < 300;
    if (!http_ok && !is_error_element(page.status)) {
        outcome.status = TorznabStatus::http_error;
        return false;
    }
    if (page.status != TorznabStatus::ok) {
        outcome.status = page.status;
        outcome.error_detail = std::move(page.error_detail);
        return false;
    }
    return true;
}

TorznabOutcome fetch_pages(const TorznabIndexer& source, const Text& keyword, const TorznabPageRows& on_rows,
                           const Budget& budget) {
    TorznabOutcome outcome;
    std::set<std::string> seen;
    int offset = 0;
    while (outcome.requests < torznab_max_requests) {
        Bytes body;
        if (!request_answer(torznab_address(source.url, source.apikey, keyword, offset), budget, outcome, body)) {
            return outcome;
        }
        TorznabPage page = parse_torznab_page(body);
        if (!page_usable(page, outcome)) {
            return outcome;
        }

        // An item of an earlier page again means the indexer ignores the offset; a twin within one page is
        // only listed once.
        std::vector<TorznabRow> rows;
        std::set<std::string> this_page;
        bool repeated = false;
        for (const TorznabItem& item : page.items) {
            const std::string& key = item_key(item);
            if (!key.empty() && seen.contains(key)) {
                repeated = true;
            } else if (key.empty() || this_page.insert(key).second) {
                rows.push_back(torznab_row(item));
            }
        }
        seen.merge(this_page);
        outcome.rows += static_cast<int>(rows.size());
        if (!rows.empty() && !on_rows(rows)) {
            return outcome;
        }
        offset += static_cast<int>(page.items.size());
        if (repeated || page.items.size() < static_cast<std::size_t>(torznab_page_limit) ||
            (page.total && offset >= *page.total)) {
            break;
        }
    }
    return outcome;
}

}  // namespace

std::chrono::milliseconds torznab_default_timeout() {
    return std::chrono::milliseconds(default_timeout_ms.load());
}

void set_torznab_default_timeout(std::chrono::milliseconds timeout) {
    default_timeout_ms = timeout.count();
}

TorznabOutcome fetch_torznab(const TorznabIndexer& source, const Text& keyword, const TorznabPageRows& on_rows,
                             const std::atomic<bool>* cancel) {
    return fetch_pages(source, keyword, on_rows, Budget(source.timeout, cancel));
}

TorznabCheck check_torznab(const TorznabIndexer& source, const Text& keyword, const std::atomic<bool>* cancel) {
    const Budget budget(source.timeout, cancel);
    TorznabCheck check;
    Bytes body;
    if (!request_answer(torznab_caps_address(source.url, source.apikey), budget, check.caps, body)) {
        return check;
    }
    TorznabPage caps = parse_torznab_caps(body);
    if (!page_usable(caps, check.caps)) {
        return check;
    }
    check.search = fetch_pages(
        source, keyword,
        [&check](const std::vector<TorznabRow>& rows) {
            if (check.first_title.empty()) {
                check.first_title = rows.front().row.name;
            }
            return true;
        },
        budget);
    return check;
}

SourceOutcome source_outcome(const TorznabOutcome& outcome) {
    SourceEnd end = SourceEnd::results;
    switch (outcome.status) {
        case TorznabStatus::ok:
            end = outcome.rows == 0 ? SourceEnd::none_found : SourceEnd::results;
            break;
        case TorznabStatus::unreachable:
        case TorznabStatus::timed_out:
        case TorznabStatus::cut_short:
            end = SourceEnd::unreachable;
            break;
        case TorznabStatus::http_error:
        case TorznabStatus::key_refused:
        case TorznabStatus::limit_reached:
        case TorznabStatus::indexer_error:
        case TorznabStatus::rate_limited:
            end = SourceEnd::refused;
            break;
        case TorznabStatus::too_large:
        case TorznabStatus::malformed:
        case TorznabStatus::not_torznab:
            end = SourceEnd::layout_changed;
            break;
        case TorznabStatus::stopped:
            end = SourceEnd::stopped;
            break;
    }
    SourceOutcome source{end, {}, {}};
    if (source.failed()) {
        source.word = outcome.word();
    }
    return source;
}

SourceOutcome TorznabSource::search(const Text& keyword, SourceFeed& feed) {
    const TorznabOutcome outcome = fetch_torznab(
        indexer_, keyword,
        [&feed](const std::vector<TorznabRow>& rows) {
            std::vector<SourceRow> listed;
            listed.reserve(rows.size());
            for (const TorznabRow& row : rows) {
                listed.push_back({row.row, row.seeders, 0, row.download_link});
            }
            return feed.add_rows(std::move(listed));
        },
        feed.cancel_flag());
    return source_outcome(outcome);
}

}  // namespace lunvek
