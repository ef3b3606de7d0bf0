// Code-page conversion of texts. Texts end at their first zero byte, UTF-16 texts at their first zero unit.
#include "text/encoding.h"

#include <string_view>

#include "text/converter.h"

namespace lunvek {

namespace {

std::string_view up_to_zero(const Text& text) {
    return std::string_view(text).substr(0, text.find('\0'));
}

bool is_cp936(int code_page) {
    return code_page == code_page_system || code_page == code_page_936;
}

std::u16string decode(std::string_view bytes, int code_page) {
    if (is_cp936(code_page)) {
        return detail::decode_cp936(bytes);
    }
    if (code_page == code_page_utf8) {
        return detail::decode_utf8(bytes);
    }
    // An unknown code page converts nothing, like a failed platform conversion into a zeroed buffer.
    return detail::decode_code_page(code_page, bytes).value_or(std::u16string());
}

Text encode(std::u16string_view units, int code_page) {
    if (is_cp936(code_page)) {
        return detail::encode_cp936(units);
    }
    if (code_page == code_page_utf8) {
        return detail::encode_utf8(units);
    }
    return detail::encode_code_page(code_page, units).value_or(Text());
}

}  // namespace

Bytes text_to_utf16(const Text& text, int code_page) {
    const std::u16string units = decode(up_to_zero(text), code_page);
    Bytes bytes((units.size() + 1) * 2, '\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        bytes[2 * i] = static_cast<char>(units[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
    return bytes;
}

Text utf16_to_text(const Bytes& utf16, int code_page) {
    // An odd final byte is half a unit and is ignored.
    const std::size_t available = utf16.size() / 2;
    std::u16string units;
    units.reserve(available);
    for (std::size_t i = 0; i < available; ++i) {
        const auto unit = static_cast<char16_t>(static_cast<unsigned char>(utf16[2 * i]) |
                                                (static_cast<unsigned char>(utf16[2 * i + 1]) << 8));
        if (unit == 0) {
            break;
        }
        units.push_back(unit);
    }
    return encode(units, code_page);
}

Text utf8_to_ansi(const Text& utf8) {
    return detail::utf8_to_cp936(up_to_zero(utf8));
}

Text ansi_to_utf8(const Text& text) {
    return detail::encode_utf8(detail::decode_cp936(up_to_zero(text)));
}

std::u16string cp936_to_utf16(std::string_view text) {
    return detail::decode_cp936(text);
}

Text utf16_to_cp936(std::u16string_view units) {
    return detail::encode_cp936(units);
}

int utf8_sequence_at(std::string_view text, std::size_t at, char32_t& code_point) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(at);
    if (b0 < 0x80) {
        code_point = b0;
        return 1;
    }
    int length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2, c = b0 & 0x1F, minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3, c = b0 & 0x0F, minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4, c = b0 & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (int k = 1; k < length; ++k) {
        const unsigned char b = byte(at + k);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        c = (c << 6) | (b & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return 0;
    }
    code_point = c;
    return length;
}

std::optional<std::u16string> decode_named(const std::string& encoding, std::string_view bytes) {
    return detail::decode_named(encoding, bytes);
}

std::optional<std::string> encode_named(const std::string& encoding, std::u16string_view units) {
    return detail::encode_named(encoding, units);
}

std::optional<std::string> encode_named_with_references(const std::string& encoding, std::u16string_view units) {
    return detail::encode_named_with_references(encoding, units);
}

std::u16string utf8_to_utf16(std::string_view text) {
    return detail::decode_utf8(text);
}

std::string utf16_to_utf8(std::u16string_view units) {
    return detail::encode_utf8(units);
}

bool encoding_known(const std::string& encoding) {
    return detail::decode_named(encoding, {}).has_value();
}

}  // namespace lunvek
