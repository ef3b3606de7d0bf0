// Conversion between code page 936, UTF-8 and UTF-16, and percent-encoding of keywords.
// Code page 936 follows the Windows table exactly, user-defined areas included (0x80 <-> U+20AC,
// 0xAA 0xA1 <-> U+E000). Characters code page 936 cannot hold become the converter's substitution character.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text/text.h"

namespace lunvek {

constexpr int code_page_system = 0;  // the system code page, which is 936 here
constexpr int code_page_936 = 936;
constexpr int code_page_utf8 = 65001;

// UTF-16 little-endian units held as bytes, terminating zero unit included.
Bytes text_to_utf16(const Text& text, int code_page = code_page_utf8);
Text utf16_to_text(const Bytes& utf16, int code_page = code_page_system);

Text utf8_to_ansi(const Text& utf8);
Text ansi_to_utf8(const Text& text);
Text url_encode(const Text& text, bool keep_plain = false, bool convert_to_utf8 = false);

// The length (1 to 4) of the well-formed UTF-8 sequence at text[at], its code point in `code_point`; 0 when it is
// malformed there: an overlong form, a surrogate, a code point above U+10FFFF, a cut sequence, a stray byte.
// `at` must lie within `text`.
int utf8_sequence_at(std::string_view text, std::size_t at, char32_t& code_point);

// Any encoding by ICU's name for it ("utf-8", "gbk", "big5", "windows-1251"): what a site definition names.
// nullopt when ICU knows no converter of that name. Ill-formed bytes and characters the encoding cannot hold
// become its substitution character.
[[nodiscard]] std::optional<std::u16string> decode_named(const std::string& encoding, std::string_view bytes);
[[nodiscard]] std::optional<std::string> encode_named(const std::string& encoding, std::u16string_view units);
// As encode_named, but a character the encoding cannot hold is sent as browsers send a form's text: a decimal
// reference in the encoding's bytes ("&#26085;"), one for the code point of a character beyond U+FFFF.
[[nodiscard]] std::optional<std::string> encode_named_with_references(const std::string& encoding,
                                                                      std::u16string_view units);
[[nodiscard]] bool encoding_known(const std::string& encoding);

// Direct forms for layers that work in UTF-16 (the regular-expression engine): no terminating unit.
std::u16string cp936_to_utf16(std::string_view text);
std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view units);
Text utf16_to_cp936(std::u16string_view units);

}  // namespace lunvek
