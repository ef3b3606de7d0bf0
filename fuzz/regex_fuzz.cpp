// The regular-expression layer on arbitrary pattern, subject, replacement and options: patterns the scripting
// dialect refuses are refused without a crash, every run ends within the work limits (libFuzzer's -timeout
// catches one that does not), and every accessor answers within the subject and consistently with the others.
#include <optional>

#include "fuzz_support.h"
#include "regex/engine_units.h"
#include "regex/pattern_translation.h"
#include "regex/regex_object.h"
#include "text/encoding.h"

namespace {

std::optional<bool> option_or_default(const lunvek::fuzz::Input& input, int bit) {
    return input.option(bit + 4) ? std::optional<bool>(input.option(bit)) : std::nullopt;
}

// Every match and group, and one past each end: matches in order, each text found in the subject where its
// position says, nothing at all outside the counts.
void check_matches(const lunvek::RegexObject& regex, const lunvek::Text& subject, const std::u16string& units,
                   int count, int groups) {
    using lunvek::Text;
    const int subject_size = static_cast<int>(subject.size());
    int previous_index = -1;
    for (int n = 0; n <= count + 1; ++n) {
        const int index = regex.first_index(n);
        int position = -3;
        const Text whole = regex.match_text(n, &position);
        if (n < 1 || n > count) {
            FUZZ_CHECK(index == -1 && whole.empty());
        } else {
            // Matches run left to right over the subject's units.
            FUZZ_CHECK(index >= 0 && index <= static_cast<int>(units.size()) && index >= previous_index);
            previous_index = index;
        }
        FUZZ_CHECK(position == -2 || (position >= 0 && position <= subject_size));
        if (position >= 0) {
            FUZZ_CHECK(subject.compare(static_cast<std::size_t>(position), whole.size(), whole) == 0);
        }
        for (int m = 0; m <= groups + 1; ++m) {
            int group_position = -3;
            const Text group = regex.submatch_text(n, m, &group_position);
            FUZZ_CHECK(group_position == -2 || (group_position >= 0 && group_position <= subject_size));
            if (group_position >= 0) {
                FUZZ_CHECK(subject.compare(static_cast<std::size_t>(group_position), group.size(), group) == 0);
            }
            FUZZ_CHECK(m >= 1 && m <= groups ? true : group.empty());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lunvek;
    const fuzz::Input input(data, size, 3);
    const Text& pattern = input.field(0);
    const Text& subject = input.field(1);
    const Text& replacement = input.field(2);
    const std::optional<bool> case_sensitive = option_or_default(input, 0);
    const std::optional<bool> multiline = option_or_default(input, 1);
    const std::optional<bool> global = option_or_default(input, 2);
    const std::optional<bool> quote_mark = input.option(3) ? std::optional<bool>(true) : std::nullopt;

    const std::u16string units = regex_detail::to_engine_units(subject);
    FUZZ_CHECK(units == cp936_to_utf16(subject));
    // The translation alone, both ways of matching: refusing is fine, anything else must not crash.
    (void)regex_detail::translate_pattern(cp936_to_utf16(pattern), input.option(0), input.option(1));

    RegexObject regex;
    const bool compiled = regex.create(pattern, subject, case_sensitive, multiline, global, quote_mark);
    FUZZ_CHECK(regex.pattern_text() ==
               (quote_mark ? replace_subtext(pattern, "#\xD2\xFD\xBA\xC5", "\"", 1, std::nullopt, true) : pattern));
    const int count = regex.match_count();
    const int groups = regex.submatch_count();
    FUZZ_CHECK(count >= 0 && groups >= 0);
    FUZZ_CHECK(compiled || (count == 0 && regex.replace(replacement).empty()));
    FUZZ_CHECK(global.value_or(true) || count <= 1);
    FUZZ_CHECK(count > 0 || groups == 0);

    check_matches(regex, subject, units, count, groups);
    if (compiled) {
        // Every match put back in its own place gives the kept subject.
        FUZZ_CHECK(regex.replace("$&") == utf16_to_cp936(units));
        (void)regex.replace(replacement);
    }
    // A copy shares the run and answers the same.
    const RegexObject copy = regex;
    FUZZ_CHECK(copy.match_count() == count && copy.match_text(count) == regex.match_text(count));
    return 0;
}
