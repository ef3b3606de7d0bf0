// Differential test: the same patterns over the same subjects in RegexObject and in node's ECMAScript RegExp,
// the closest living relative of the scripting engine. Match counts, first indexes, match and group texts and
// match positions must agree. node must be installed: without it the test fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "fixtures.h"
#include "regex/regex_object.h"
#include "text/encoding.h"

namespace lunvek {
namespace {

using regex_test::cp936;

// One option set given to both engines: the ECMAScript flag letters for node and the matching
// RegexObject arguments.
struct Flags {
    const char* ecmascript;
    bool case_sensitive;
    bool multiline;
    bool global;
};
// Four combinations; "gi", for instance, ignores case without multiline and finds every match, and
// "im" without g asks for one match only.
constexpr Flags flag_sets[] = {
    {"gim", false, true, true}, {"gm", true, true, true}, {"gi", false, false, true}, {"im", false, true, false}};

// A case names its subject by index into the subject list, so each subject is written to the input
// file and described only once.
struct Case {
    Text pattern;
    const Flags* flags;
    std::size_t subject;
};

std::string json_string(std::u16string_view units) {
    std::string out = "\"";
    for (char16_t u : units) {
        if (u >= 0x20 && u < 0x7F && u != u'"' && u != u'\\') {
            out += static_cast<char>(u);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(u));
            out += escape;
        }
    }
    return out + "\"";
}

std::vector<Text> generated_subjects() {
    const char* pieces[] = {"<div class=\"search-item\" data-hash=\"",
                            "\">",
                            "</h5>",
                            "<span class='highlight'>",
                            "</span>",
                            "prop_val\">",
                            "href=\"http://127.0.0.1:18936/hash/",
                            "<h5>",
                            "<",
                            ">",
                            "\"",
                            "=",
                            "电影",
                            "中文",
                            "名称",
                            "文",
                            "Ｆｕｌｌ　ＨＤ",
                            "ＡＢｃ",
                            "αβΓΔ",
                            "Привет",
                            "Data-Hash=",
                            "SPAN",
                            "abc",
                            "aab",
                            "12-34",
                            "5-",
                            " ",
                            "\t",
                            "\r\n",
                            "\n",
                            "\r",
                            "　",
                            "x",
                            "é",
                            "ⅰⅡ",
                            "k",
                            "s",
                            "HREF=\"",
                            "0a1b"};
    // A fixed seed makes the same subjects on every run, so a reported subject number always names
    // the same text.
    std::mt19937 random(20150117);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    // A drawn length of 0 gives an empty subject; otherwise up to 28 pieces are joined.
    std::uniform_int_distribution<int> length(0, 28);
    // Five fixed subjects come first, so generated ones start at index 5 and the list holds 75 in
    // all.
    std::vector<Text> subjects{"", "\n", "\r\n\r\n", cp936("中"), regex_test::load_page("page_20.html")};
    for (int k = 0; k < 70; ++k) {
        std::string utf8;
        for (int n = length(random); n > 0; --n) {
            utf8 += pieces[pick(random)];
        }
        // Pieces are joined in UTF-8 and converted once, so each double-byte character arrives
        // whole.
        subjects.push_back(cp936(utf8));
    }
    return subjects;
}

const char* const patterns[] = {"a*",
                                "x*",
                                "\\b\\w+\\b",
                                "^.*$",
                                "^\\s*$",
                                "(\\d+)-(\\d+)?",
                                "[\\s\\S]{3}",
                                ".",
                                "(a)|(b)",
                                "<([a-z0-9]+)[^>]*>",
                                "[^<]+",
                                "中|文",
                                "ｆｕｌｌ",
                                "(?:ab|a)*?c",
                                "\\u4e2d.",
                                "[α-ω]+",
                                "(\\w)\\1",
                                "$",
                                "\\r$",
                                ".{2,3}?",
                                "(?=(\\w+))",
                                "span|SPAN",
                                "\\S+",
                                "\\s+",
                                "a{,2}",
                                "[\\d-z]+",
                                "(?<!<)/",
                                "^",
                                "[^\\n]*",
                                "(<span[^>]*>)?([^<]*)(</span>)?",
                                "[ａ-ｚ]+",
                                "[Ａ-Ｚ]",
                                "ⅱ",
                                "[а-я]+",
                                "\\u00c9",
                                "\\W+",
                                "\\B.",
                                "(?:)",
                                "(h)(r)?(e)?f",
                                "[^a-z<>]+",
                                "(.)(?!\\1)",
                                "\\x3C/?\\w+",
                                "(?:^|>)([^<]*)",
                                "([\"'])(.*?)\\1",
                                "<(\\w+)[^>]*>[^<]*</\\1>",
                                "(?<c>\\w)\\k<c>+"};

// Skips the token's first character and reads each following group of four hex digits as one
// UTF-16 unit; a first character followed by 00610062 gives "ab", and the first character alone
// gives no units.
std::u16string parse_units(const std::string& token) {
    std::u16string units;
    for (std::size_t k = 1; k + 4 <= token.size(); k += 4) {
        units += static_cast<char16_t>(std::stoul(token.substr(k, 4), nullptr, 16));
    }
    return units;
}

// Runs the node script over the case file; returns its answers, one line per case.
std::string run_node(const std::filesystem::path& input, const std::filesystem::path& output) {
    // The script's path comes from the REGEX_NODE_SCRIPT macro; the paths are single-quoted for
    // the shell, and stderr joins stdout so node's messages reach the failure text while its
    // answers go to the output file.
    const std::string command = "node '" REGEX_NODE_SCRIPT "' '" + input.string() + "' '" + output.string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot start node";
        return {};
    }
    std::string messages;
    char buffer[4096];
    // Reading the pipe to its end also waits for node to exit before pclose.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        messages.append(buffer, n);
    }
    // A nonzero status fails the test but the output file is still read; when it is missing the
    // answer is empty, and run_differential then reports the shortfall in cases.
    const int status = pclose(pipe);
    EXPECT_EQ(status, 0) << "node failed (is nodejs installed?): " << messages;
    std::ifstream in(output, std::ios::binary);
    std::ostringstream answers;
    answers << in.rdbuf();
    return answers.str();
}

// Compares one case; returns a description of the first difference, or "" when both engines agree.
// The subject in both forms, with the byte offset at which each unit's character begins.
struct Subject {
    Text bytes;
    std::u16string units;
    std::vector<int> byte_offsets;  // one more than units: the last is the byte length
};

// Each unit is converted alone back to code page 936 and its byte length added to the last offset;
// 中文b gives offsets 0, 2, 4, 5.
Subject describe(const Text& bytes) {
    Subject s{bytes, cp936_to_utf16(bytes), {0}};
    for (char16_t unit : s.units) {
        s.byte_offsets.push_back(s.byte_offsets.back() +
                                 static_cast<int>(utf16_to_cp936(std::u16string_view(&unit, 1)).size()));
    }
    return s;
}

// Reads one answer line: E when ECMAScript rejects the pattern, otherwise the match count, then
// per match its first index and one token per group starting with the whole match, each either -
// or hex units.
std::string compare(const Case& c, const Subject& subject, const std::string& line) {
    std::istringstream tokens(line);
    std::string token;
    tokens >> token;
    RegexObject re;
    const bool created =
        re.create(c.pattern, subject.bytes, c.flags->case_sensitive, c.flags->multiline, c.flags->global);
    // Both engines rejecting the pattern counts as agreement.
    if (token == "E") {
        return created ? "ECMAScript refuses the pattern, RegexObject accepts it" : "";
    }
    if (!created) {
        return "RegexObject refuses the pattern";
    }
    const int count = std::stoi(token);
    if (re.match_count() != count) {
        return "match count " + std::to_string(re.match_count()) + ", ECMAScript " + std::to_string(count);
    }
    for (int n = 1; n <= count; ++n) {
        int index = 0;
        tokens >> index;
        if (re.first_index(n) != index) {
            return "match " + std::to_string(n) + " first index " + std::to_string(re.first_index(n)) +
                   ", ECMAScript " + std::to_string(index);
        }
        // Takes the whole match at m = 0 plus as many group tokens as RegexObject reports groups.
        for (int m = 0; m <= re.submatch_count() || m == 0; ++m) {
            tokens >> token;
            // - stands for a group ECMAScript left unset, which RegexObject reports as empty text;
            // other tokens are converted to code page 936 so texts compare as bytes.
            const Text expected = token == "-" ? Text() : utf16_to_cp936(parse_units(token));
            // -9 is no byte offset, so a position match_text does not set cannot pass for a
            // correct one.
            int position = -9;
            const Text actual = m == 0 ? re.match_text(n, &position) : re.submatch_text(n, m);
            if (actual != expected) {
                return "match " + std::to_string(n) + " group " + std::to_string(m) + " is '" + actual +
                       "', ECMAScript '" + expected + "'";
            }
            // The first index counts UTF-16 units; byte_offsets turns it into the byte position
            // RegexObject should report, index 2 in 中文b being byte 4.
            const int expected_position = subject.byte_offsets[index];
            // Only nonempty whole matches are checked, since an empty match can report -2 where no
            // byte is left to search.
            if (m == 0 && !actual.empty() && position != expected_position) {
                return "match " + std::to_string(n) + " position " + std::to_string(position) + ", expected " +
                       std::to_string(expected_position);
            }
        }
    }
    // A token left on the line means ECMAScript reported groups that RegexObject did not.
    return tokens >> token ? "ECMAScript reports more groups" : "";
}

void run_differential(const std::vector<Case>& cases, const std::vector<Text>& subjects) {
    std::vector<Subject> described;
    // The process id in the file name keeps test processes running at once from sharing files.
    const std::filesystem::path input =
        std::filesystem::temp_directory_path() / ("regex_differential_" + std::to_string(::getpid()) + ".jsonl");
    {
        std::ofstream out(input, std::ios::binary);
        for (const Text& s : subjects) {
            described.push_back(describe(s));
            // Subjects are written first, in list order, so each case's i field is the index of
            // its subject among these lines.
            out << "{\"d\":" << json_string(described.back().units) << "}\n";
        }
        for (const Case& c : cases) {
            out << "{\"p\":" << json_string(cp936_to_utf16(c.pattern)) << ",\"f\":\"" << c.flags->ecmascript
                << "\",\"i\":" << c.subject << "}\n";
        }
    }
    const std::filesystem::path answers = input.string() + ".out";
    const std::string output = run_node(input, answers);
    // Both files are removed before any comparison, since the answers are already in memory.
    std::filesystem::remove(input);
    std::filesystem::remove(answers);

    std::istringstream lines(output);
    std::string line;
    int differences = 0;
    std::size_t k = 0;
    // Answer line k belongs to case k; the loop stops at the shorter of the two, which the check
    // after it reports.
    for (; k < cases.size() && std::getline(lines, line); ++k) {
        const Case& c = cases[k];
        const std::string difference = compare(c, described[c.subject], line);
        // Only the first 20 differences are printed, but every one is counted.
        if (!difference.empty() && ++differences <= 20) {
            ADD_FAILURE() << "pattern '" << c.pattern << "' flags " << c.flags->ecmascript << " subject #" << c.subject
                          << " ('" << subjects[c.subject].substr(0, 80) << "'): " << difference;
        }
    }
    EXPECT_EQ(k, cases.size()) << "node answered fewer cases than asked";
    EXPECT_EQ(differences, 0);
}

// Every pattern runs with each of the four flag sets over every subject: 48 patterns × 4 × 75
// subjects gives 14400 cases.
TEST(Differential, PatternTableOverGeneratedSubjects) {
    const std::vector<Text> subjects = generated_subjects();
    std::vector<Case> cases;
    // The two fixture expressions come first, ahead of the table's 46 patterns.
    std::vector<Text> all_patterns{regex_test::name_expression, regex_test::detail_expression};
    for (const char* p : patterns) {
        all_patterns.push_back(cp936(p));
    }
    for (const Text& pattern : all_patterns) {
        for (const Flags& flags : flag_sets) {
            for (std::size_t s = 0; s < subjects.size(); ++s) {
                cases.push_back({pattern, &flags, s});
            }
        }
    }
    run_differential(cases, subjects);
}

// Case folding: every character of the code page's symbol rows (Latin, Greek, Cyrillic, full-width forms,
// Roman numerals, pinyin) and every ASCII letter, as a pattern over all of them, without regard to case.
TEST(Differential, CaseFoldingOverTheCodePagesLetters) {
    Text alphabet;
    std::vector<Text> characters;
    // Lead bytes 0xA1 to 0xA9 with trail bytes 0x40 to 0xFE, skipping 0x7F, give 9 × 190 = 1710
    // two-byte codes.
    for (int lead = 0xA1; lead <= 0xA9; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail != 0x7F) {
                characters.push_back(Text{static_cast<char>(lead), static_cast<char>(trail)});
            }
        }
    }
    for (char c = 'A'; c <= 'Z'; ++c) {
        characters.push_back(Text(1, c));
        // c + 32 is the lowercase letter, so the letters are added in pairs: A, a, B, b and so on.
        characters.push_back(Text(1, static_cast<char>(c + 32)));
    }
    for (const Text& c : characters) {
        alphabet += c;
    }
    std::vector<Case> cases;
    // Each character alone becomes a pattern with the gim flags over subject 0, the whole
    // alphabet, so both engines list every character they treat as the same letter regardless of
    // case; 1762 cases in all.
    for (const Text& c : characters) {
        cases.push_back({c, &flag_sets[0], 0});
    }
    // The alphabet is the only subject, so every case's subject index is 0.
    run_differential(cases, {alphabet});
}

}  // namespace
}  // namespace lunvek
