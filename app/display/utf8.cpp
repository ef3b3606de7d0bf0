#include "app/display/utf8.h"

#include <ostream>

#include "text/encoding.h"

namespace lunvek {

std::ostream& operator<<(std::ostream& out, const Utf8& text) {
    return out << text.view();
}

Utf8 to_display(const Text& text) {
    return Utf8::from_utf8(ansi_to_utf8(text));
}

Text from_display(const Utf8& text) {
    return utf8_to_ansi(text.str());
}

}  // namespace lunvek
