// Shared by the fuzz targets: cutting one input into option bits and fields, and a property check that stops
// the run with a message libFuzzer keeps next to the input that broke it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace lunvek::fuzz {

// An input is an option byte followed by fields separated by zero bytes; the last field takes the rest, zero
// bytes included. Seeds written by hand stay readable that way, and the dictionaries can hold the separator.
class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size, std::size_t field_count) {
        std::string_view rest(reinterpret_cast<const char*>(data), size);
        if (!rest.empty()) {
            options_ = static_cast<std::uint8_t>(rest.front());
            rest.remove_prefix(1);
        }
        for (std::size_t i = 0; i + 1 < field_count; ++i) {
            const std::size_t zero = rest.find('\0');
            if (zero == std::string_view::npos) {
                break;
            }
            fields_.emplace_back(rest.substr(0, zero));
            rest.remove_prefix(zero + 1);
        }
        fields_.emplace_back(rest);
        fields_.resize(field_count);
    }

    bool option(int bit) const { return (options_ >> bit) & 1; }
    std::uint8_t options() const { return options_; }
    const std::string& field(std::size_t i) const { return fields_[i]; }

  private:
    std::uint8_t options_ = 0;
    std::vector<std::string> fields_;
};

[[noreturn]] inline void property_failed(const char* file, int line, const char* condition) {
    std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, condition);
    std::abort();
}

// A small signed number from the first bytes of a field: positions and counts near the interesting edges.
inline int small_number(const std::string& field, std::size_t at = 0) {
    if (at >= field.size()) {
        return 0;
    }
    return static_cast<int>(static_cast<std::int8_t>(field[at]));
}

// Well-formed UTF-8: shortest forms, no surrogates, nothing past U+10FFFF, no truncated sequence.
inline bool is_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        char32_t c = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            n = 1, c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 2, c = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 3, c = b & 0x07;
        } else {
            return false;
        }
        if (i + n >= s.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= n; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) {
                return false;
            }
            c = (c << 6) | (t & 0x3F);
        }
        if ((n == 2 && c < 0x800) || (n == 3 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF)) {
            return false;
        }
        i += n + 1;
    }
    return true;
}

}  // namespace lunvek::fuzz

#define FUZZ_CHECK(condition)                                                \
    do {                                                                     \
        if (!(condition))                                                    \
            ::lunvek::fuzz::property_failed(__FILE__, __LINE__, #condition); \
    } while (false)
