// PCRE2 calls for RegexObject. The library runs without UTF: code page 936 has no character beyond the BMP,
// so every character is one unit, and the UTF machinery (validity checks, surrogate handling) only costs time.
#define PCRE2_CODE_UNIT_WIDTH 16
#include "regex/compiled_pattern.h"

#include <pcre2.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "regex/pattern_translation.h"
#include "text/trace.h"

namespace lunvek::regex_detail {

class CompiledPattern {
  public:
    CompiledPattern(pcre2_code* code, std::u16string_view source) : code_(code), source_(source) {
        std::uint32_t count = 0;
        pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &count);
        group_count_ = static_cast<int>(count);
    }
    ~CompiledPattern() { pcre2_code_free(code_); }
    CompiledPattern(const CompiledPattern&) = delete;
    CompiledPattern& operator=(const CompiledPattern&) = delete;

    [[nodiscard]] const pcre2_code* code() const { return code_; }
    [[nodiscard]] int group_count() const { return group_count_; }
    // The pattern as written, before translation: what a developer recognises in a trace line.
    [[nodiscard]] const std::u16string& source() const { return source_; }

  private:
    pcre2_code* code_;
    std::u16string source_;
    int group_count_ = 0;
};

namespace {

// Work limits. Each search call may spend a budget that grows with the subject, so a linear scan of a large
// page always fits while a pattern that retries a long stretch from every start position is cut off.
constexpr std::uint32_t minimum_match_limit = 10'000'000;
constexpr std::size_t match_limit_per_unit = 16;
constexpr std::uint32_t depth_limit = 1'000'000;     // interpreter only
constexpr std::uint32_t heap_limit_kib = 64 * 1024;  // interpreter only
// The JIT stack starts small and may grow to this; patterns whose backtracking needs more fail quietly.
constexpr std::size_t jit_stack_start = std::size_t{32} * 1024;
constexpr std::size_t jit_stack_max = std::size_t{16} * 1024 * 1024;

std::uint32_t match_limit_for(std::size_t units) {
    const std::size_t scaled = units * match_limit_per_unit;
    return static_cast<std::uint32_t>(std::clamp<std::size_t>(scaled, minimum_match_limit, 0xFFFFFFFFu));
}

// Back references compare units the match limit never sees, so a whole scan gets a budget of its own for them,
// twice what one search call may spend on backtracking: each reference tried costs the units it may compare,
// and one for itself. On result pages references cost well under one per unit of the page; what meets the
// budget compares long stretches again and again. A count, not a clock: a page reads the same rows however busy
// the machine is.
constexpr std::size_t minimum_reference_budget = 2 * std::size_t{minimum_match_limit};
constexpr std::size_t reference_budget_per_unit = 2 * match_limit_per_unit;

}  // namespace

std::size_t reference_budget_for(std::size_t units) {
    return std::max(minimum_reference_budget, units * reference_budget_per_unit);
}

namespace {

// The callout the translation puts before each back reference; its text is the group's number. Running out
// ends the match as the match limit would, so the scan stops and reports in the same way.
int charge_back_reference(pcre2_callout_block* block, void* budget_left) {
    std::size_t group = 0;
    for (PCRE2_SIZE k = 0; k < block->callout_string_length; ++k) {
        group = group * 10 + static_cast<std::size_t>(block->callout_string[k] - u'0');
    }
    std::size_t cost = 1;
    if (group < block->capture_top) {
        const PCRE2_SIZE start = block->offset_vector[2 * group];
        const PCRE2_SIZE end = block->offset_vector[2 * group + 1];
        if (start != PCRE2_UNSET && end != PCRE2_UNSET && end > start) {
            cost += std::min(end - start, block->subject_length - block->current_position);
        }
    }
    auto& left = *static_cast<std::size_t*>(budget_left);
    if (cost > left) {
        return PCRE2_ERROR_MATCHLIMIT;
    }
    left -= cost;
    return 0;
}

// A match context and JIT stack for the calling thread, made on first use.
class ThreadMatchResources {
  public:
    ThreadMatchResources() {
        context_ = pcre2_match_context_create(nullptr);
        stack_ = pcre2_jit_stack_create(jit_stack_start, jit_stack_max, nullptr);
        if (context_ != nullptr) {
            pcre2_set_depth_limit(context_, depth_limit);
            pcre2_set_heap_limit(context_, heap_limit_kib);
            if (stack_ != nullptr) {
                pcre2_jit_stack_assign(context_, nullptr, stack_);
            }
        }
    }
    ~ThreadMatchResources() {
        pcre2_jit_stack_free(stack_);
        pcre2_match_context_free(context_);
    }
    ThreadMatchResources(const ThreadMatchResources&) = delete;
    ThreadMatchResources& operator=(const ThreadMatchResources&) = delete;

    pcre2_match_context* context() const { return context_; }

  private:
    pcre2_match_context* context_ = nullptr;
    pcre2_jit_stack* stack_ = nullptr;
};

// The translated pattern compiled with the options every pattern takes; null with PCRE2's error code in
// `error` (0 when no compile context could be had).
pcre2_code* compile_translated(const TranslatedPattern& translated, bool ignore_case, int& error) {
    error = 0;
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    if (context == nullptr) {
        return nullptr;
    }
    pcre2_set_newline(context, PCRE2_NEWLINE_LF);
    std::uint32_t options = PCRE2_MATCH_UNSET_BACKREF | PCRE2_NEVER_UTF | PCRE2_NEVER_BACKSLASH_C;
    if (ignore_case) {
        options |= PCRE2_CASELESS;
    }
    if (translated.needs_unicode_case) {
        options |= PCRE2_UCP;
    }
    PCRE2_SIZE error_offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.pcre.data()), translated.pcre.size(),
                                     options, &error, &error_offset, context);
    pcre2_compile_context_free(context);
    return code;
}

std::shared_ptr<const CompiledPattern> compile_uncached(std::u16string_view pattern, bool ignore_case, bool multiline) {
    const std::optional<TranslatedPattern> translated = translate_pattern(pattern, ignore_case, multiline);
    if (!translated) {
        return nullptr;
    }
    int error = 0;
    pcre2_code* code = compile_translated(*translated, ignore_case, error);
    if (code == nullptr) {
        return nullptr;
    }
    // Without JIT a page whose markup the pattern misses takes seconds to minutes; when the JIT cannot compile
    // the pattern, the interpreter runs it under the same limits.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    return std::make_shared<const CompiledPattern>(code, pattern);
}

// The search worker compiles the same two patterns for every page; a few recent ones are kept per thread.
struct CacheEntry {
    std::u16string pattern;
    bool ignore_case;
    bool multiline;
    std::shared_ptr<const CompiledPattern> compiled;
};
constexpr std::size_t cache_size = 8;

// A pattern for a trace line: printable ASCII as it is, every other unit as \uXXXX, cut at `limit` units.
std::string escaped_pattern(std::u16string_view pattern, std::size_t limit = 100) {
    std::string out;
    for (const char16_t unit : pattern.substr(0, limit)) {
        if (unit >= 0x20 && unit < 0x7F && unit != '\\') {
            out += static_cast<char>(unit);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(unit));
            out += escape;
        }
    }
    return pattern.size() > limit ? out + "..." : out;
}

// A scan cut short: which limit, how far it got, and the pattern.
void trace_stopped_scan(const CompiledPattern& pattern, int error, std::size_t offset, std::size_t subject_size,
                        int matches) {
    PCRE2_UCHAR reason[120];
    std::string words;
    if (pcre2_get_error_message(error, reason, sizeof reason / sizeof reason[0]) > 0) {
        for (const PCRE2_UCHAR* unit = reason; *unit != 0; ++unit) {
            words += *unit < 0x80 ? static_cast<char>(*unit) : '?';
        }
    }
    trace("regular expression stopped: " + words + " (PCRE2 error " + std::to_string(error) + ") at unit " +
          std::to_string(offset) + " of " + std::to_string(subject_size) + " after " + std::to_string(matches) +
          " match(es); pattern " + escaped_pattern(pattern.source()));
}

}  // namespace

std::shared_ptr<const CompiledPattern> compile_pattern(std::u16string_view pattern, bool ignore_case, bool multiline) {
    thread_local std::vector<CacheEntry> cache;
    const auto hit = std::find_if(cache.begin(), cache.end(), [&](const CacheEntry& e) {
        return e.ignore_case == ignore_case && e.multiline == multiline && e.pattern == pattern;
    });
    if (hit != cache.end()) {
        std::rotate(cache.begin(), hit, hit + 1);
        return cache.front().compiled;
    }
    std::shared_ptr<const CompiledPattern> compiled = compile_uncached(pattern, ignore_case, multiline);
    if (compiled == nullptr) {
        return nullptr;
    }
    if (cache.size() == cache_size) {
        cache.pop_back();
    }
    cache.insert(cache.begin(), CacheEntry{std::u16string(pattern), ignore_case, multiline, compiled});
    return compiled;
}

std::optional<PatternProblem> pattern_problem(std::u16string_view pattern, bool ignore_case, bool multiline) {
    std::size_t failed_at = 0;
    const std::optional<TranslatedPattern> translated = translate_pattern(pattern, ignore_case, multiline, &failed_at);
    if (!translated) {
        return PatternProblem{
            failed_at, failed_at >= pattern.size() ? "unexpected end (a group or escape left open)" : "not valid here"};
    }
    int error = 0;
    pcre2_code* code = compile_translated(*translated, ignore_case, error);
    if (code != nullptr) {
        pcre2_code_free(code);
        return std::nullopt;
    }
    if (error == 0) {
        return PatternProblem{PatternProblem::unknown, "no memory to compile it"};
    }
    // The engine's offset counts in the translated pattern, which is not what the writer sees.
    PCRE2_UCHAR16 message[256] = {};
    const int length = pcre2_get_error_message(error, message, sizeof message / sizeof message[0]);
    std::string text;
    for (int k = 0; k < length; ++k) {
        text += message[k] < 0x80 ? static_cast<char>(message[k]) : '?';
    }
    return PatternProblem{PatternProblem::unknown, text};
}

int group_count(const CompiledPattern& pattern) {
    return pattern.group_count();
}

bool runs_as_jit(const CompiledPattern& pattern) {
    std::size_t jit_size = 0;
    return pcre2_pattern_info(pattern.code(), PCRE2_INFO_JITSIZE, &jit_size) == 0 && jit_size > 0;
}

MatchSpans find_matches(const CompiledPattern& pattern, std::u16string_view subject, bool global,
                        std::size_t* reference_budget) {
    thread_local ThreadMatchResources resources;
    MatchSpans spans;
    spans.group_count = pattern.group_count();
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(pattern.code(), nullptr);
    if (data == nullptr) {
        spans.stopped_by_limit = true;
        trace("regular expression not run: no memory for its match data");
        return spans;
    }
    pcre2_match_context* context = resources.context();
    std::size_t own_budget = reference_budget_for(subject.size());
    if (context != nullptr) {
        pcre2_set_match_limit(context, match_limit_for(subject.size()));
        pcre2_set_callout(context, charge_back_reference, reference_budget != nullptr ? reference_budget : &own_budget);
    }
    const auto* units = reinterpret_cast<PCRE2_SPTR>(subject.data());
    const std::size_t pairs = static_cast<std::size_t>(spans.group_count) + 1;
    std::size_t offset = 0;
    while (offset <= subject.size()) {
        const int rc = pcre2_match(pattern.code(), units, subject.size(), offset, 0, data, context);
        if (rc == PCRE2_ERROR_NOMATCH) {
            break;
        }
        if (rc < 0) {  // a work limit, the JIT stack, or memory: keep what was found so far
            spans.stopped_by_limit = true;
            if (trace_enabled()) {
                trace_stopped_scan(pattern, rc, offset, subject.size(), spans.match_count());
            }
            break;
        }
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        for (std::size_t k = 0; k < 2 * pairs; ++k) {
            spans.offsets.push_back(ovector[k] == PCRE2_UNSET ? MatchSpans::unset : ovector[k]);
        }
        if (!global) {
            break;
        }
        offset = ovector[1] > ovector[0] ? ovector[1] : ovector[0] + 1;
    }
    if (context != nullptr) {
        pcre2_set_callout(context, nullptr, nullptr);  // the budget lives on this call's stack
    }
    pcre2_match_data_free(data);
    return spans;
}

}  // namespace lunvek::regex_detail
