// Where the text layer meets the window. The text layer works on code page 936 (`Text`); the window shows
// UTF-8 (`Utf8`). Both are byte strings, so they are kept apart by type: passing one where the other belongs
// does not compile, and the only conversions between them are to_display and from_display below.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

#include "text/text.h"

namespace lunvek {

class Utf8 {
  public:
    Utf8() = default;
    // A literal in our source is UTF-8 (that is how the sources are saved), so literals come in as they are.
    // Arrays only: a `const char*` may point at code page 936 bytes.
    template <std::size_t N>
    Utf8(const char (&literal)[N]) : bytes_(literal) {}

    // Bytes that are UTF-8 already: what the toolkit hands back (an entry's text, a cell) and addresses.
    static Utf8 from_utf8(std::string bytes) {
        Utf8 text;
        text.bytes_ = std::move(bytes);
        return text;
    }

    // For the toolkit, which takes UTF-8 as std::string or Glib::ustring.
    [[nodiscard]] const std::string& str() const { return bytes_; }
    [[nodiscard]] bool empty() const { return bytes_.empty(); }

    Utf8& operator+=(const Utf8& more) {
        bytes_ += more.bytes_;
        return *this;
    }
    friend Utf8 operator+(Utf8 left, const Utf8& right) { return left += right; }
    friend bool operator==(const Utf8&, const Utf8&) = default;

  private:
    std::string bytes_;
};

// Shows the UTF-8 bytes, for test failure messages.
std::ostream& operator<<(std::ostream& out, const Utf8& text);

// Code page 936 text as the window shows it.
Utf8 to_display(const Text& text);
// What the user typed, as the text layer works on it. Characters code page 936 cannot hold become "?".
Text from_display(const Utf8& text);

}  // namespace lunvek
