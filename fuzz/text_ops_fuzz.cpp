// The stepping text operations on arbitrary bytes, against a model that walks one character at a time: a match
// begins only where a character begins (counted from the scan's first byte), positions stay within the text,
// and the operations agree with each other (split and join give the text back, trims are idempotent).
#include <algorithm>
#include <optional>

#include "fuzz_support.h"
#include "text/text.h"

namespace {

using lunvek::Text;
using lunvek::TextArray;

bool is_lead(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
}
char fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
std::size_t step(const Text& t, std::size_t p) {
    return is_lead(t[p]) && p + 1 < t.size() ? 2 : 1;
}
bool equal_at(const Text& t, std::size_t p, const Text& s, bool ignore_case) {
    if (p + s.size() > t.size()) {
        return false;
    }
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (ignore_case ? fold(t[p + i]) != fold(s[i]) : t[p + i] != s[i]) {
            return false;
        }
    }
    return true;
}

int model_find(const Text& t, const Text& s, int start, bool ignore_case) {
    std::size_t p = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
    if (p >= t.size()) {
        return -1;
    }
    if (s.empty()) {
        return 1;
    }
    for (; p < t.size(); p += step(t, p)) {
        if (equal_at(t, p, s, ignore_case)) {
            return static_cast<int>(p + 1);
        }
    }
    return -1;
}

int model_find_reverse(const Text& t, const Text& s, std::optional<int> start, bool ignore_case) {
    std::size_t length = t.size();
    if (start) {
        length = *start <= 1 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(*start) - 1, length);
    }
    if (s.empty()) {
        return length > 0 ? 1 : -1;
    }
    const Text searched = t.substr(0, length);
    int last = -1;
    for (std::size_t p = 0; p < searched.size(); p += step(searched, p)) {
        if (equal_at(searched, p, s, ignore_case)) {
            last = static_cast<int>(p + 1);
        }
    }
    return last;
}

Text model_replace(const Text& t, const Text& s, const Text& r, int start, std::optional<int> count, bool match_case) {
    const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
    if (t.empty() || s.empty() || from >= t.size() || (count && *count < 1)) {
        return t;
    }
    Text out = t.substr(0, from);
    long long done = 0;
    std::size_t p = from;
    while (p < t.size()) {
        if ((!count || done < *count) && equal_at(t, p, s, !match_case)) {
            out += r;
            p += s.size();
            ++done;
        } else {
            const std::size_t n = step(t, p);
            out.append(t, p, n);
            p += n;
        }
    }
    return out;
}

// Length of the space at p (1 or 2), 0 when the character there is not one.
std::size_t space_at(const Text& t, std::size_t p) {
    if (t[p] == ' ') {
        return 1;
    }
    if (t[p] == '\xA1' && p + 1 < t.size() && t[p + 1] == '\xA1') {
        return 2;
    }
    return 0;
}
bool lone_lead_at(const Text& t, std::size_t p) {
    return p + 1 == t.size() && is_lead(t[p]);
}

Text model_trim(const Text& t) {
    std::size_t begin = Text::npos, end = 0;
    for (std::size_t p = 0; p < t.size() && !lone_lead_at(t, p);) {
        const std::size_t space = space_at(t, p);
        if (space != 0) {
            p += space;
            continue;
        }
        if (begin == Text::npos) {
            begin = p;
        }
        p += step(t, p);
        end = p;
    }
    return begin == Text::npos ? Text() : t.substr(begin, end - begin);
}

Text model_remove_spaces(const Text& t) {
    Text out;
    for (std::size_t p = 0; p < t.size() && !lone_lead_at(t, p);) {
        const std::size_t space = space_at(t, p);
        if (space != 0) {
            p += space;
            continue;
        }
        out.append(t, p, step(t, p));
        p += step(t, p);
    }
    return out;
}

Text model_lower(const Text& t) {
    Text out = t;
    for (std::size_t p = 0; p < t.size(); p += step(t, p)) {
        out[p] = fold(t[p]);
    }
    return out;
}

Text join(const TextArray& pieces, const Text& separator) {
    Text out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i != 0) {
            out += separator;
        }
        out += pieces[i];
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lunvek;
    const fuzz::Input input(data, size, 4);
    const Text& numbers = input.field(0);
    const Text& text = input.field(1);
    const Text& sub = input.field(2);
    const Text& replacement = input.field(3);
    const bool ignore_case = input.option(0);
    const int start = fuzz::small_number(numbers, 0);
    const std::optional<int> count =
        input.option(1) ? std::optional<int>(fuzz::small_number(numbers, 1)) : std::nullopt;
    const std::optional<int> reverse_start = input.option(2) ? std::optional<int>(start) : std::nullopt;
    const int n = fuzz::small_number(numbers, 2);
    const int length = text_length(text);

    const int found = find_text(text, sub, start, ignore_case);
    FUZZ_CHECK(found == model_find(text, sub, start, ignore_case));
    FUZZ_CHECK(found == -1 || (found >= 1 && found + text_length(sub) - 1 <= std::max(length, 1)));
    const int found_back = find_text_reverse(text, sub, reverse_start, ignore_case);
    FUZZ_CHECK(found_back == model_find_reverse(text, sub, reverse_start, ignore_case));
    FUZZ_CHECK(found_back == -1 || (found_back >= 1 && found_back <= std::max(length, 1)));

    const Text replaced = replace_subtext(text, sub, replacement, start, count, !ignore_case);
    FUZZ_CHECK(replaced == model_replace(text, sub, replacement, start, count, !ignore_case));

    // Split and exact replacement read the same occurrences: joined with the separator the pieces give the
    // text back (a separator at the very end leaves no empty last piece), joined with the replacement they give
    // what replace_subtext makes of the text.
    const TextArray pieces = split_text(text, sub);
    if (!sub.empty()) {
        const Text joined = join(pieces, sub);
        FUZZ_CHECK(joined == text || joined + sub == text);
        const Text expected = joined == text ? join(pieces, replacement) : join(pieces, replacement) + replacement;
        FUZZ_CHECK(replace_subtext(text, sub, replacement, 1, std::nullopt, true) == expected);
    } else {
        FUZZ_CHECK(text.empty() ? pieces.empty() : (pieces.size() == 1 && pieces[0] == text));
    }

    const Text trimmed = trim_both_ends(text);
    FUZZ_CHECK(trimmed == model_trim(text));
    FUZZ_CHECK(trim_both_ends(trimmed) == trimmed);
    const Text compact = remove_all_spaces(text);
    FUZZ_CHECK(compact == model_remove_spaces(text));
    FUZZ_CHECK(remove_all_spaces(compact) == compact && trim_both_ends(compact) == compact);

    const Text lower = to_lower(text);
    FUZZ_CHECK(lower == model_lower(text));
    FUZZ_CHECK(to_lower(to_upper(text)) == lower && to_upper(lower) == to_upper(text));

    const Text left = text_left(text, n), right = text_right(text, n), mid = text_mid(text, start, n);
    FUZZ_CHECK(text.compare(0, left.size(), left) == 0 && left.size() <= static_cast<std::size_t>(std::max(n, 0)));
    FUZZ_CHECK(right.size() <= text.size() && text.compare(text.size() - right.size(), right.size(), right) == 0);
    FUZZ_CHECK(mid.empty() || (start >= 1 && text.compare(static_cast<std::size_t>(start) - 1, mid.size(), mid) == 0));
    const Text spliced = replace_text_at(text, start, n, replacement);
    FUZZ_CHECK(spliced.size() >= replacement.size() && spliced.size() <= text.size() + replacement.size());
    FUZZ_CHECK(spliced.find(replacement) != Text::npos);
    return 0;
}
