// PCRE2 (16-bit, JIT) behind RegexObject: compiled patterns, shared and cached per thread, and the global scan.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lunvek::regex_detail {

class CompiledPattern;

// Offsets in UTF-16 units of every match: for each match, (group_count + 1) pairs [start, end), the whole
// match first; a group that took part in no match has both offsets at `unset`.
struct MatchSpans {
    static constexpr std::size_t unset = static_cast<std::size_t>(-1);

    int group_count = 0;
    std::vector<std::size_t> offsets;
    bool stopped_by_limit = false;  // the scan ended early; the matches before that point are kept

    [[nodiscard]] std::size_t offsets_per_match() const { return 2 * static_cast<std::size_t>(group_count + 1); }
    [[nodiscard]] int match_count() const { return static_cast<int>(offsets.size() / offsets_per_match()); }
    [[nodiscard]] const std::size_t* match(int index) const {
        return offsets.data() + offsets_per_match() * static_cast<std::size_t>(index);
    }
};

// The pattern in the scripting engine's syntax; nullptr when it is not valid there or PCRE2 refuses it.
[[nodiscard]] std::shared_ptr<const CompiledPattern> compile_pattern(std::u16string_view pattern, bool ignore_case,
                                                                     bool multiline);

// Why a pattern does not compile, for someone who wrote it: `offset` (UTF-16 units into the pattern) where it
// fails, `unknown` when the engine's message has no place in the pattern as written.
struct PatternProblem {
    static constexpr std::size_t unknown = static_cast<std::size_t>(-1);
    std::size_t offset = unknown;
    std::string message;  // English, UTF-8
};

// Nothing when compile_pattern would compile the pattern with the same options.
[[nodiscard]] std::optional<PatternProblem> pattern_problem(std::u16string_view pattern, bool ignore_case,
                                                            bool multiline);

// The capturing groups the pattern holds.
int group_count(const CompiledPattern& pattern);

// Whether the pattern runs as JIT code (the interpreter is only a fallback for patterns the JIT refuses).
bool runs_as_jit(const CompiledPattern& pattern);

// The units back references may compare over a text of `units` before a scan stops at the work limit.
[[nodiscard]] std::size_t reference_budget_for(std::size_t units);

// Global: every non-overlapping match from left to right; an empty match moves the next search on by one unit.
// `reference_budget`, when given, is what is left for back references, spent by this scan and left for the next:
// scans of the parts of one page share the page's budget. Without it the scan has a budget of its own.
MatchSpans find_matches(const CompiledPattern& pattern, std::u16string_view subject, bool global,
                        std::size_t* reference_budget = nullptr);

}  // namespace lunvek::regex_detail
