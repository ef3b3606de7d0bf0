// Code page conversions and percent-encoding on arbitrary bytes: well-formed output, the one-pass page
// conversion agreeing with the two-step one, round trips where the tables promise them, and never a read past
// the end (ASan).
#include <algorithm>

#include "fuzz_support.h"
#include "text/encoding.h"

namespace {

using lunvek::Bytes;
using lunvek::Text;

Text up_to_zero(const Text& text) {
    return text.substr(0, std::min(text.size(), text.find('\0')));
}

// Upper-case digits only: a lower-case or foreign one reads as a value no byte has, and the comparison fails.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return 256;
}

Text percent_decode(const Text& encoded) {
    Text out;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%' && i + 2 < encoded.size()) {
            out.push_back(static_cast<char>(hex_digit(encoded[i + 1]) * 16 + hex_digit(encoded[i + 2])));
            i += 2;
        } else {
            out.push_back(encoded[i]);
        }
    }
    return out;
}

// UTF-16 as text_to_utf16 gives it: little-endian units, one zero unit at the end and none before.
bool is_terminated_utf16(const Bytes& bytes) {
    if (bytes.size() < 2 || bytes.size() % 2 != 0 || bytes[bytes.size() - 1] != 0 || bytes[bytes.size() - 2] != 0) {
        return false;
    }
    for (std::size_t i = 0; i + 2 < bytes.size(); i += 2) {
        if (bytes[i] == 0 && bytes[i + 1] == 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lunvek;
    const Text raw(reinterpret_cast<const char*>(data), size);
    const Text text = up_to_zero(raw);

    // Code page 936 to UTF-8 and back: the UTF-8 is well formed; what a page conversion made survives the trip.
    const Text utf8 = ansi_to_utf8(raw);
    FUZZ_CHECK(fuzz::is_utf8(utf8) && utf8.find('\0') == Text::npos);
    const Text cp936 = utf8_to_ansi(raw);
    FUZZ_CHECK(cp936.find('\0') == Text::npos);
    FUZZ_CHECK(utf8_to_ansi(ansi_to_utf8(cp936)) == cp936);
    // The one-pass page conversion gives what the conversion through UTF-16 gives.
    FUZZ_CHECK(cp936 == utf16_to_text(text_to_utf16(raw, code_page_utf8), code_page_936));

    for (const int code_page : {code_page_936, code_page_utf8}) {
        const Bytes units = text_to_utf16(raw, code_page);
        FUZZ_CHECK(is_terminated_utf16(units));
        FUZZ_CHECK(units.size() / 2 - 1 <= text.size());
    }
    if (fuzz::is_utf8(text)) {
        FUZZ_CHECK(utf16_to_text(text_to_utf16(raw, code_page_utf8), code_page_utf8) == text);
    }
    FUZZ_CHECK(text_to_utf16(cp936, code_page_936) == text_to_utf16(ansi_to_utf8(cp936), code_page_utf8));
    // UTF-16 from anywhere (an odd last byte is half a unit): never a zero byte out, whatever the units.
    FUZZ_CHECK(utf16_to_text(raw, code_page_936).find('\0') == Text::npos);
    FUZZ_CHECK(fuzz::is_utf8(utf16_to_text(raw, code_page_utf8)));

    const std::u16string direct = cp936_to_utf16(raw);
    FUZZ_CHECK(direct.size() <= raw.size());
    FUZZ_CHECK(utf16_to_cp936(cp936_to_utf16(cp936)) == cp936);

    // Percent-encoding: two upper-case digits per byte unless kept plain, and decoding gives the bytes back.
    const Text encoded = url_encode(raw);
    FUZZ_CHECK(encoded.size() == 3 * raw.size() && percent_decode(encoded) == raw);
    const Text plain = url_encode(raw, true);
    FUZZ_CHECK(percent_decode(plain) == raw && plain.find_first_not_of("%-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                                       "abcdefghijklmnopqrstuvwxyz") == Text::npos);
    FUZZ_CHECK(raw.empty() ? url_encode(raw, false, true).empty()
                           : percent_decode(url_encode(raw, false, true)) == ansi_to_utf8(raw));
    return 0;
}
