// The demo site's .torrent reader on arbitrary bytes: malformed input is refused quietly (no crash, no
// unbounded work), and whatever it accepts is an entry the catalogue can hold and the pages can show.
#include "fuzz_support.h"
#include "site/catalogue.h"
#include "site/keyword.h"
#include "site/torrent.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lunvek::site;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<Entry> entry = read_torrent(bytes);
    if (!entry) {
        return 0;
    }
    FUZZ_CHECK(is_info_hash(entry->hash));
    FUZZ_CHECK(lunvek::fuzz::is_utf8(entry->name));
    FUZZ_CHECK(entry->name.find('\0') == std::string::npos);
    FUZZ_CHECK(entry->file_count >= 1);
    const std::string& date = entry->date;
    FUZZ_CHECK(date == "-" || (date.size() == 10 && date[4] == '-' && date[7] == '-' &&
                               date.find_first_not_of("0123456789-") == std::string::npos));
    // The reader is a pure function of the bytes.
    const std::optional<Entry> again = read_torrent(bytes);
    FUZZ_CHECK(again && again->hash == entry->hash && again->name == entry->name && again->size == entry->size);
    Catalogue catalogue;
    FUZZ_CHECK(catalogue.add(*entry));
    FUZZ_CHECK(catalogue.find(entry->hash) != nullptr);
    (void)format_size(entry->size);
    return 0;
}
