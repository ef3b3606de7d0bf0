// Length-counted bytes and their meeting point with zero-ended texts.
#include <algorithm>

#include "text/text.h"

namespace lunvek {

Bytes text_to_bytes(const Text& text) {
    return text;
}

Text bytes_to_text(const Bytes& bytes) {
    return bytes.substr(0, bytes.find('\0'));
}

int bytes_length(const Bytes& bytes) {
    return static_cast<int>(bytes.size());
}

Bytes bytes_left(const Bytes& bytes, int n) {
    if (n <= 0) {
        return {};
    }
    return bytes.substr(0, std::min(static_cast<std::size_t>(n), bytes.size()));
}

Bytes blank_bytes(int n) {
    if (n <= 0) {
        return {};
    }
    return Bytes(static_cast<std::size_t>(n), '\0');
}

}  // namespace lunvek
