// A Torznab indexer's answer on arbitrary bytes, read as the source's fetch loop reads it: the page, then every
// item as a list row. A page holds items only when it is a channel; a row's name stays on one line, its date
// and size have the list's shape, and its magnet link is plain ASCII whose parameters come from the item's
// fields alone (a title or tracker cannot add one). pugixml itself is Debian's, not instrumented: the coverage
// that guides the run is this project's code.
#include <algorithm>
#include <cctype>

#include "fuzz_support.h"
#include "search/torznab_page.h"

namespace {

using lunvek::TorznabStatus;

bool has_zero(std::string_view s) {
    return s.find('\0') != std::string_view::npos;
}

bool is_trimmed(std::string_view s) {
    constexpr std::string_view space = " \t\r\n";
    return s.empty() ||
           (space.find(s.front()) == std::string_view::npos && space.find(s.back()) == std::string_view::npos);
}

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// "" or a day of the calendar as "YYYY-MM-DD", which reads back as itself.
void check_list_date(const std::string& date) {
    if (date.empty()) {
        return;
    }
    FUZZ_CHECK(date.size() == 10 && date[4] == '-' && date[7] == '-');
    FUZZ_CHECK(all_digits(date.substr(0, 4)) && all_digits(date.substr(5, 2)) && all_digits(date.substr(8, 2)));
    const int month = std::stoi(date.substr(5, 2));
    const int day = std::stoi(date.substr(8, 2));
    FUZZ_CHECK(date[0] != '0' && month >= 1 && month <= 12 && day >= 1 && day <= 31);
    FUZZ_CHECK(lunvek::torznab_list_date(date) == date);
}

// "512 B" below a kilobyte, else two decimals and a unit.
void check_size_text(const std::string& text, std::uint64_t bytes) {
    static constexpr std::string_view units[] = {" KB", " MB", " GB", " TB", " PB", " EB"};
    if (bytes < 1024) {
        FUZZ_CHECK(text == std::to_string(bytes) + " B");
        return;
    }
    FUZZ_CHECK(text.size() >= 7);
    const std::string_view unit = std::string_view(text).substr(text.size() - 3);
    FUZZ_CHECK(std::find(std::begin(units), std::end(units), unit) != std::end(units));
    const std::string number = text.substr(0, text.size() - 3);
    const auto point = number.find('.');
    FUZZ_CHECK(point != std::string::npos && point + 3 == number.size());
    FUZZ_CHECK(all_digits(number.substr(0, point)) && all_digits(number.substr(point + 1)));
}

void check_item(const lunvek::TorznabItem& item) {
    for (const std::string* field :
         {&item.title, &item.guid, &item.date, &item.magnet_url, &item.info_hash, &item.link}) {
        FUZZ_CHECK(!has_zero(*field) && is_trimmed(*field));
    }
    // The download link is fetched: never anything but a web address.
    std::string scheme = item.link.substr(0, item.link.find(':'));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    FUZZ_CHECK(item.link.empty() || scheme == "http" || scheme == "https");
    for (const std::string& tracker : item.trackers) {
        FUZZ_CHECK(!tracker.empty() && tracker.find_first_of(std::string_view(", \t\r\n\0", 6)) == std::string::npos);
    }
    for (const std::optional<int>* count : {&item.files, &item.seeders, &item.peers}) {
        FUZZ_CHECK(!count->has_value() || **count >= 0);
    }

    const lunvek::TorznabRow row = lunvek::torznab_row(item);
    const std::string& name = row.row.name;
    FUZZ_CHECK(name.find_first_of(std::string_view("\r\n\t\0", 4)) == std::string::npos);
    std::string one_line_title = item.title;
    std::replace_if(
        one_line_title.begin(), one_line_title.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }, ' ');
    FUZZ_CHECK(!is_ascii(one_line_title) || name == one_line_title);

    FUZZ_CHECK(row.row.created == lunvek::torznab_list_date(item.date));
    check_list_date(row.row.created);
    FUZZ_CHECK(row.row.size.empty() == !item.size.has_value());
    if (item.size) {
        check_size_text(row.row.size, *item.size);
    }
    FUZZ_CHECK(row.row.file_count == (item.files ? std::to_string(*item.files) : std::string{}));
    FUZZ_CHECK(row.seeders == item.seeders && row.peers == item.peers);
    FUZZ_CHECK(row.download_link == item.link);

    const std::string& link = row.row.link;
    FUZZ_CHECK(std::all_of(link.begin(), link.end(), [](char c) { return c > 0x20 && c < 0x7F; }));
    const bool magnet_given = item.magnet_url.size() > 7 &&
                              (item.magnet_url.starts_with("magnet:") || item.magnet_url.starts_with("MAGNET:"));
    if (magnet_given) {
        FUZZ_CHECK(link.starts_with(item.magnet_url.substr(0, 7)));
        return;
    }
    if (link.empty()) {
        return;
    }
    // Built from the info-hash: one parameter for the hash, one for the title, one per tracker.
    const std::string head = "magnet:?xt=urn:btih:";
    FUZZ_CHECK(link.starts_with(head + item.info_hash));
    FUZZ_CHECK(item.info_hash.size() == 40 || item.info_hash.size() == 32);
    const auto parameters = static_cast<std::size_t>(std::count(link.begin(), link.end(), '&')) + 1;
    FUZZ_CHECK(parameters == 1 + (item.title.empty() ? 0 : 1) + item.trackers.size());
    FUZZ_CHECK(static_cast<std::size_t>(std::count(link.begin(), link.end(), '=')) == parameters);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    // The date reader on the raw bytes too: a date inside a document takes the fuzzer far longer to reach.
    check_list_date(lunvek::torznab_list_date(document));

    const lunvek::TorznabPage page = lunvek::parse_torznab_page(document);
    switch (page.status) {
        case TorznabStatus::ok:
            FUZZ_CHECK(page.error_code == 0 && page.error_detail.empty());
            FUZZ_CHECK(!page.total || *page.total >= 0);
            break;
        case TorznabStatus::malformed:
        case TorznabStatus::not_torznab:
        case TorznabStatus::too_large:
            FUZZ_CHECK(page.error_code == 0 && page.error_detail.empty());
            break;
        case TorznabStatus::key_refused:
            FUZZ_CHECK(page.error_code >= 100 && page.error_code <= 102);
            break;
        case TorznabStatus::limit_reached:
            FUZZ_CHECK(page.error_code == 500 || page.error_code == 501);
            break;
        case TorznabStatus::indexer_error:
            FUZZ_CHECK(!(page.error_code >= 100 && page.error_code <= 102) && page.error_code != 500 &&
                       page.error_code != 501);
            break;
        case TorznabStatus::unreachable:
        case TorznabStatus::http_error:
        case TorznabStatus::timed_out:
        case TorznabStatus::cut_short:
        case TorznabStatus::rate_limited:
        case TorznabStatus::stopped:
            lunvek::fuzz::property_failed(__FILE__, __LINE__, "a parse gives no transport failure");
    }
    FUZZ_CHECK(page.status == TorznabStatus::ok || (page.items.empty() && !page.total));
    FUZZ_CHECK(!has_zero(page.error_detail));
    for (const lunvek::TorznabItem& item : page.items) {
        check_item(item);
    }
    return 0;
}
