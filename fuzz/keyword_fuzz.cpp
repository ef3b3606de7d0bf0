// Keyword decoding as the demo site's search form receives it, on arbitrary query bytes: strict decoding
// accepts only well-formed UTF-8 without zero bytes, UTF-8 decoding and encoding are inverse, sanitising gives
// well-formed text and leaves well-formed text alone (but for zero bytes), and the words are folded, spaceless and
// non-empty. Keywords of the GBK layout decode to well-formed text without zero bytes or not at all, and a GBK
// page of any text is never empty when the text is not.
#include "fuzz_support.h"
#include "site/gbk.h"
#include "site/keyword.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lunvek::site;
    const std::string_view raw(reinterpret_cast<const char*>(data), size);

    const std::optional<std::string> decoded = percent_decode(raw);
    if (decoded) {
        FUZZ_CHECK(lunvek::fuzz::is_utf8(*decoded) && decoded->find('\0') == std::string::npos);
        FUZZ_CHECK(decoded->size() <= raw.size());
    }
    if (const std::optional<std::string> gbk = percent_decode_gbk(raw)) {
        FUZZ_CHECK(lunvek::fuzz::is_utf8(*gbk) && gbk->find('\0') == std::string::npos);
    }
    const bool well_formed = lunvek::fuzz::is_utf8(raw);
    const std::optional<std::u32string> points = utf8_decode(raw);
    FUZZ_CHECK(points.has_value() == well_formed);
    if (points) {
        FUZZ_CHECK(utf8_encode(*points) == raw);
        FUZZ_CHECK(fold_case(*points).size() == points->size());
    }
    const std::string clean = utf8_sanitize(raw);
    FUZZ_CHECK(lunvek::fuzz::is_utf8(clean));
    // Zero bytes are dropped: a name read from a file must not end early in a C string.
    std::string raw_without_zeros(raw);
    std::erase(raw_without_zeros, '\0');
    FUZZ_CHECK(!well_formed || clean == raw_without_zeros);
    FUZZ_CHECK(utf8_to_gbk_html(raw).empty() == clean.empty());

    const std::string_view keyword = decoded ? std::string_view(*decoded) : raw;
    for (const std::u32string& word : keyword_words(keyword)) {
        FUZZ_CHECK(!word.empty());
        FUZZ_CHECK(word.find(U' ') == std::u32string::npos && word.find(U'\u3000') == std::u32string::npos);
        FUZZ_CHECK(fold_case(word) == word);
    }
    return 0;
}
