// Where the text layer meets the window. The text layer works on code page 936 (`Text`); the window shows
// UTF-8 (`Utf8`). Both are byte strings, so they are kept apart by type: passing one where the other belongs
// does not compile, and the only conversions between them are to_display and from_display below.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "text/text.h"

namespace lunvek {

namespace display_detail {
// Not constexpr: reaching it makes the compile-time construction below fail, and the compiler names it.
void character_array_without_final_zero_byte();
}  // namespace display_detail

class Utf8 {
  public:
    Utf8() = default;
    // A literal in our source is UTF-8 (that is how the sources are saved), so literals come in as they are.
    // Only constants: a `const char*`, or an array filled at run time, may hold code page 936 bytes. Being
    // consteval, the constructor refuses any array whose bytes the compiler cannot see.
    template <std::size_t N>
    consteval Utf8(const char (&literal)[N]) : bytes_(terminated(literal)) {}

    // Bytes that are UTF-8 already: what the toolkit hands back (an entry's text, a cell) and addresses.
    static Utf8 from_utf8(std::string bytes) {
        Utf8 text;
        text.bytes_ = std::move(bytes);
        return text;
    }

    // For the toolkit, which takes UTF-8 as std::string or Glib::ustring.
    [[nodiscard]] std::string str() const { return std::string(view()); }
    [[nodiscard]] std::string_view view() const {
        return std::visit([](const auto& bytes) { return std::string_view(bytes); }, bytes_);
    }
    [[nodiscard]] bool empty() const { return view().empty(); }

    Utf8& operator+=(const Utf8& more) {
        std::string joined = str();
        joined += more.view();
        bytes_ = std::move(joined);
        return *this;
    }
    friend Utf8 operator+(Utf8 left, const Utf8& right) { return left += right; }
    friend bool operator==(const Utf8& left, const Utf8& right) { return left.view() == right.view(); }

  private:
    template <std::size_t N>
    static consteval std::string_view terminated(const char (&literal)[N]) {
        if (literal[N - 1] != '\0') {
            display_detail::character_array_without_final_zero_byte();
        }
        return literal;  // up to the first zero byte, as the toolkit reads it
    }

    // A literal stays where the compiler put it (a constant cannot own heap memory); other text is owned.
    std::variant<std::string_view, std::string> bytes_;
};

// Shows the UTF-8 bytes, for test failure messages.
std::ostream& operator<<(std::ostream& out, const Utf8& text);

// Code page 936 text as the window shows it.
Utf8 to_display(const Text& text);
// What the user typed, as the text layer works on it. Characters code page 936 cannot hold become "?".
Text from_display(const Utf8& text);

}  // namespace lunvek
