// A fingerprint of a result list, so that two ways of running one search can be shown to give the same rows
// in the same order: FNV-1a (64 bits) over every row's cells as the window shows them (UTF-8), each cell
// closed by 0x1F and each row by 0x1E, so text moved across a cell's or a row's edge changes it too.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace lunvek::bench {

class RowChecksum {
  public:
    void add_cell(std::string_view utf8) {
        for (const char c : utf8) {
            add_byte(static_cast<unsigned char>(c));
        }
        add_byte(0x1f);
    }
    void end_row() { add_byte(0x1e); }

    // 16 lower-case hex digits, as the bench scripts compare it.
    std::string hex() const {
        char digits[17];
        std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash_));
        return digits;
    }

  private:
    void add_byte(unsigned char byte) { hash_ = (hash_ ^ byte) * 0x100000001b3ULL; }

    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

}  // namespace lunvek::bench
