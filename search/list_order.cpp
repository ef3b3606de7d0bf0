#include "search/list_order.h"

#include <array>
#include <charconv>

namespace lunvek {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The number of a fixed-width field of digits at `at`, or -1 when any of them is not a digit.
int digits_at(std::string_view text, std::size_t at, std::size_t width) {
    if (at + width > text.size()) {
        return -1;
    }
    int value = 0;
    for (std::size_t i = at; i < at + width; ++i) {
        if (!is_digit(text[i])) {
            return -1;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

std::optional<double> list_size_bytes(std::string_view text) {
    static constexpr std::array<std::string_view, 7> units = {"B", "KB", "MB", "GB", "TB", "PB", "EB"};
    std::size_t end = 0;
    while (end < text.size() && (is_digit(text[end]) || text[end] == '.')) {
        ++end;
    }
    // from_chars alone would take an exponent or "inf"; only plain decimals are a list's sizes.
    if (end == 0 || !is_digit(text[0]) || !is_digit(text[end - 1])) {
        return std::nullopt;
    }
    double value = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + end, value, std::chars_format::fixed);
    if (error != std::errc{} || stop != text.data() + end) {
        return std::nullopt;  // two decimal points
    }
    std::size_t unit_at = end;
    while (unit_at < text.size() && text[unit_at] == ' ') {
        ++unit_at;
    }
    const std::string_view unit = text.substr(unit_at);
    double scale = 1;
    for (std::string_view known : units) {
        if (unit.size() == known.size() && ascii_upper(unit[0]) == known[0] &&
            (unit.size() == 1 || ascii_upper(unit[1]) == known[1])) {
            return value * scale;
        }
        scale *= 1024;
    }
    return std::nullopt;
}

std::optional<std::int64_t> list_date_key(std::string_view text) {
    static constexpr std::array<int, 12> month_days = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    const int year = digits_at(text, 0, 4);
    const int month = digits_at(text, 5, 2);
    const int day = digits_at(text, 8, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > month_days[static_cast<std::size_t>(month - 1)]) {
        return std::nullopt;
    }
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (text.size() > 10) {
        const bool with_seconds = text.size() == 19 && text[16] == ':';
        if ((text.size() != 16 && !with_seconds) || text[10] != ' ' || text[13] != ':') {
            return std::nullopt;
        }
        hour = digits_at(text, 11, 2);
        minute = digits_at(text, 14, 2);
        second = with_seconds ? digits_at(text, 17, 2) : 0;
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
            return std::nullopt;
        }
    }
    const std::int64_t day_key = (std::int64_t{year} * 100 + month) * 100 + day;
    return ((day_key * 100 + hour) * 100 + minute) * 100 + second;
}

std::optional<std::int64_t> list_count(std::string_view text) {
    if (text.empty() || !is_digit(text[0])) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || stop != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace lunvek
