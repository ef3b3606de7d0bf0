// The GBK side of the alternative layout, which stands for the many result pages still sent in a legacy
// Chinese encoding: keywords come as percent-encoded GBK bytes and pages go out as GBK bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lunvek::site {

// ICU's name of the table; "gbk" names the same one, code page 936 with 0x80 <-> U+20AC.
inline constexpr const char* gbk_converter_name = "gbk";

// A keyword sent as percent-encoded GBK bytes, as UTF-8. As strict as percent_decode: a bad escape, a byte
// sequence GBK does not define (a lone lead byte included) or a zero byte gives no value.
[[nodiscard]] std::optional<std::string> percent_decode_gbk(std::string_view raw);

// UTF-8 as GBK bytes. A character GBK cannot hold becomes a decimal character reference: the page reads the
// same in a browser, and nothing is lost or replaced by a question mark. Malformed input becomes U+FFFD first.
std::string utf8_to_gbk_html(std::string_view utf8);

}  // namespace lunvek::site
