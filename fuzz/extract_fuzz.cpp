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

// One input as the cutting functions take it.
struct Cut {
    explicit Cut(const lunvek::fuzz::Input& input)
        : numbers(input.field(0)),
          left(input.field(1)),
          right(input.field(2)),
          prefix(input.field(3)),
          suffix(input.field(4)),
          text(input.field(5)),
          match_case(input.option(0)),
          include_left(input.option(1)),
          include_right(input.option(2)),
          start(lunvek::fuzz::small_number(numbers, 0)),
          max_length(input.option(3) ? lunvek::fuzz::small_number(numbers, 1) : 0),
          limit(input.option(4) ? std::optional<int>(lunvek::fuzz::small_number(numbers, 2)) : std::nullopt) {}

    const Text& numbers;
    const Text& left;
    const Text& right;
    const Text& prefix;
    const Text& suffix;
    const Text& text;
    bool match_case, include_left, include_right;
    int start;
    int max_length;
    std::optional<int> limit;  // of replace_pairs
};

// text_between: the piece lies in the text right after the left marker (a stepping find from start) and right
// before the next right marker.
void check_text_between(const Cut& cut) {
    using namespace lunvek;
    const Text between = text_between(cut.text, cut.left, cut.right, cut.start, !cut.match_case);
    if (between.empty()) {
        return;
    }
    const Text l = with_quotes(cut.left), r = with_quotes(cut.right);
    const int p1 = find_text(cut.text, l, cut.start, !cut.match_case);
    FUZZ_CHECK(p1 != -1);
    const std::size_t at = static_cast<std::size_t>(p1 - 1) + l.size();
    FUZZ_CHECK(cut.text.compare(at, between.size(), between) == 0);
    FUZZ_CHECK(find_text(cut.text, r, static_cast<int>(at + 1), !cut.match_case) ==
               static_cast<int>(at + between.size() + 1));
}

// all_texts_between: every item is dressed as asked, trimmed, within the length limit, and a piece of the text,
// in page order.
void check_all_texts_between(const Cut& cut) {
    using namespace lunvek;
    TextArray items;
    const int count = all_texts_between(cut.text, cut.left, cut.right, items, cut.match_case, cut.max_length,
                                        cut.prefix, cut.suffix, cut.include_left, cut.include_right, cut.start);
    FUZZ_CHECK(count == static_cast<int>(items.size()));
    FUZZ_CHECK(!cut.left.empty() || count == 0);
    std::size_t searched_from = 0;
    for (const Text& stored : items) {
        const Text head = (cut.include_left ? cut.left : Text()) + cut.prefix;
        const Text tail = cut.suffix + (cut.include_right ? cut.right : Text());
        FUZZ_CHECK(stored.size() > head.size() + tail.size());
        FUZZ_CHECK(starts_with(stored, head) && ends_with(stored, tail));
        const Text item = stored.substr(head.size(), stored.size() - head.size() - tail.size());
        FUZZ_CHECK(trim_both_ends(item) == item);
        FUZZ_CHECK(cut.max_length == 0 || text_length(item) <= cut.max_length);
        const std::size_t at = cut.text.find(item, searched_from);
        FUZZ_CHECK(at != Text::npos);
        searched_from = at + 1;
    }
}

// replace_pairs: one pass per pair in order; a count at least the number of occurrences replaces them all, and
// bytes before start are never touched.
void check_replace_pairs(const Cut& cut) {
    using namespace lunvek;
    const Text& text = cut.text;
    const Text cleaned =
        replace_pairs(text, cut.limit, cut.start, cut.match_case, cut.left, cut.right, cut.prefix, cut.suffix);
    const int from = cut.start == 0 ? 1 : cut.start;
    Text by_hand =
        cut.left.empty() ? text : replace_subtext(text, cut.left, cut.right, from, cut.limit, cut.match_case);
    if (!cut.prefix.empty()) {
        by_hand = replace_subtext(by_hand, cut.prefix, cut.suffix, from, cut.limit, cut.match_case);
    }
    FUZZ_CHECK(cleaned == by_hand);
    if (cut.start > 1) {
        const std::size_t kept = std::min(text.size(), static_cast<std::size_t>(cut.start - 1));
        FUZZ_CHECK(cleaned.compare(0, kept, text, 0, kept) == 0);
    }
    if (!cut.left.empty() && find_text(text, cut.left, cut.start, !cut.match_case) == -1 &&
        (cut.prefix.empty() || find_text(text, cut.prefix, cut.start, !cut.match_case) == -1)) {
        FUZZ_CHECK(cleaned == text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const lunvek::fuzz::Input input(data, size, 6);
    const Cut cut(input);
    check_text_between(cut);
    check_all_texts_between(cut);
    check_replace_pairs(cut);
    return 0;
}
