// Cutting text between markers on arbitrary bytes: what comes back is really there, between the markers, in
// page order, within the length limit, trimmed, and dressed exactly as the include flags, prefix and suffix ask.
#include <algorithm>
#include <optional>

#include "fuzz_support.h"
#include "text/extract.h"

namespace {

using lunvek::Text;

// "#引号" in code page 936, which the markers of text_between read as a double quote.
const Text quote_placeholder = "#\xD2\xFD\xBA\xC5";

// As the markers read it: a stepping replacement, so a placeholder inside a double-byte character stays.
Text with_quotes(const Text& marker) {
    return lunvek::replace_subtext(marker, quote_placeholder, "\"", 1, std::nullopt, true);
}

bool starts_with(const Text& s, const Text& head) {
    return s.compare(0, head.size(), head) == 0;
}
bool ends_with(const Text& s, const Text& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lunvek;
    const fuzz::Input input(data, size, 6);
    const Text& numbers = input.field(0);
    const Text& left = input.field(1);
    const Text& right = input.field(2);
    const Text& prefix = input.field(3);
    const Text& suffix = input.field(4);
    const Text& text = input.field(5);
    const bool match_case = input.option(0), include_left = input.option(1), include_right = input.option(2);
    const int start = fuzz::small_number(numbers, 0);
    const int max_length = input.option(3) ? fuzz::small_number(numbers, 1) : 0;

    // text_between: the piece lies in the text right after the left marker (a stepping find from start) and
    // right before the next right marker.
    const Text between = text_between(text, left, right, start, !match_case);
    if (!between.empty()) {
        const Text l = with_quotes(left), r = with_quotes(right);
        const int p1 = find_text(text, l, start, !match_case);
        FUZZ_CHECK(p1 != -1);
        const std::size_t at = static_cast<std::size_t>(p1 - 1) + l.size();
        FUZZ_CHECK(text.compare(at, between.size(), between) == 0);
        FUZZ_CHECK(find_text(text, r, static_cast<int>(at + 1), !match_case) ==
                   static_cast<int>(at + between.size() + 1));
    }

    TextArray items;
    const int count = all_texts_between(text, left, right, items, match_case, max_length, prefix, suffix, include_left,
                                        include_right, start);
    FUZZ_CHECK(count == static_cast<int>(items.size()));
    FUZZ_CHECK(!left.empty() || count == 0);
    std::size_t searched_from = 0;
    for (const Text& stored : items) {
        const Text head = (include_left ? left : Text()) + prefix;
        const Text tail = suffix + (include_right ? right : Text());
        FUZZ_CHECK(stored.size() > head.size() + tail.size());
        FUZZ_CHECK(starts_with(stored, head) && ends_with(stored, tail));
        const Text item = stored.substr(head.size(), stored.size() - head.size() - tail.size());
        FUZZ_CHECK(trim_both_ends(item) == item);
        FUZZ_CHECK(max_length == 0 || text_length(item) <= max_length);
        // Items come in page order; each one is a piece of the text.
        const std::size_t at = text.find(item, searched_from);
        FUZZ_CHECK(at != Text::npos);
        searched_from = at + 1;
    }

    // replace_pairs: one pass per pair in order; a count at least the number of occurrences replaces them all,
    // and bytes before start are never touched.
    const std::optional<int> limit =
        input.option(4) ? std::optional<int>(fuzz::small_number(numbers, 2)) : std::nullopt;
    const Text cleaned = replace_pairs(text, limit, start, match_case, left, right, prefix, suffix);
    Text by_hand = left.empty() ? text : replace_subtext(text, left, right, start == 0 ? 1 : start, limit, match_case);
    if (!prefix.empty()) {
        by_hand = replace_subtext(by_hand, prefix, suffix, start == 0 ? 1 : start, limit, match_case);
    }
    FUZZ_CHECK(cleaned == by_hand);
    if (start > 1) {
        const std::size_t kept = std::min(text.size(), static_cast<std::size_t>(start - 1));
        FUZZ_CHECK(cleaned.compare(0, kept, text, 0, kept) == 0);
    }
    if (!left.empty() && find_text(text, left, start, !match_case) == -1 &&
        (prefix.empty() || find_text(text, prefix, start, !match_case) == -1)) {
        FUZZ_CHECK(cleaned == text);
    }
    return 0;
}
