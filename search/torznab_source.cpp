// The fetch loop of one Torznab source over the net layer's synchronous request.
#include "search/torznab_source.h"

#include <set>

#include "net/http_request.h"
#include "net/http_status.h"

namespace lunvek {

namespace {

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

// One request; false, with `outcome` saying why, when no usable answer came. Adds to outcome.requests.
bool request_answer(const Text& address, TorznabOutcome& outcome, Bytes& body) {
    HttpRequestOptions options;
    options.max_body_bytes = torznab_max_answer_bytes;
    body = http_request(address, options);
    ++outcome.requests;
    outcome.http_status = response_status(options.response_headers);
    if (outcome.http_status == 0) {
        outcome.status = TorznabStatus::unreachable;
        return false;
    }
    // The transport ends the transfer at the cap: what it kept is a cut document.
    if (options.body_cut) {
        outcome.status = TorznabStatus::too_large;
        return false;
    }
    return true;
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

}  // namespace

TorznabOutcome fetch_torznab(const TorznabSource& source, const Text& keyword, const TorznabPageRows& on_rows) {
    TorznabOutcome outcome;
    std::set<std::string> seen;
    int offset = 0;
    while (outcome.requests < torznab_max_requests) {
        Bytes body;
        if (!request_answer(torznab_address(source.url, source.apikey, keyword, offset), outcome, body)) {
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

TorznabCheck check_torznab(const TorznabSource& source, const Text& keyword) {
    TorznabCheck check;
    Bytes body;
    if (!request_answer(torznab_caps_address(source.url, source.apikey), check.caps, body)) {
        return check;
    }
    TorznabPage caps = parse_torznab_caps(body);
    if (!page_usable(caps, check.caps)) {
        return check;
    }
    check.search = fetch_torznab(source, keyword, [&check](const std::vector<TorznabRow>& rows) {
        if (check.first_title.empty()) {
            check.first_title = rows.front().row.name;
        }
        return true;
    });
    return check;
}

}  // namespace lunvek
