// Strict keyword decoding and the word matching that search and highlighting share.
#include <gtest/gtest.h>

#include <random>

#include "site/gbk.h"
#include "site/keyword.h"

namespace lunvek::site {
namespace {

TEST(PercentDecode, DecodesWellFormedValues) {
    const struct {
        const char* raw;
        const char* decoded;
    } cases[] = {
        {"%64%65%62%69%61%6E", "debian"},
        {"%E4%B8%AD%E6%96%87", "中文"},
        {"%e4%b8%ad", "中"},
        {"linux+iso", "linux iso"},
        {"a%20b", "a b"},
        {"%E3%80%80", "\u3000"},
        {"", ""},
        {"%F0%9F%8E%B5", "\U0001F3B5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percent_decode(c.raw), std::optional<std::string>(c.decoded)) << c.raw;
    }
}

TEST(PercentDecode, RejectsBadEscapesAndMalformedUtf8) {
    const char* cases[] = {
        "%",
        "%4",
        "%GG",
        "abc%",
        "%4G",
        "%FF",
        "%C3%28",
        "%C0%AF",        // overlong '/'
        "%ED%A0%80",     // UTF-16 surrogate
        "%F4%90%80%80",  // beyond U+10FFFF
        "%E4%B8",        // truncated
        "%00",           // a zero byte cannot live in a text
        "\xff",          // raw byte, not escaped, still malformed
    };
    for (const char* raw : cases) {
        EXPECT_FALSE(percent_decode(raw).has_value()) << raw;
    }
}

// The GBK layout's keywords: GBK bytes decode to their characters; whatever GBK does not define gives no value,
// as malformed UTF-8 does, so the page answers quietly instead of searching a mangled keyword.
TEST(PercentDecodeGbk, DecodesGbkAndRefusesWhatGbkDoesNotDefine) {
    const struct {
        const char* raw;
        std::optional<std::string> decoded;
    } cases[] = {
        {"%BA%EC%C2%A5%C3%CE", "红楼梦"},
        {"%A7%A3%A7%E0%A7%DB%A7%DF%A7%D1+2", "Война 2"},
        {"%ba%ec", "红"},
        {"%BAa", "\u7BF4"},  // a trail byte may be an ASCII letter
        {"linux%20iso", "linux iso"},
        {"%80", "€"},
        {"", ""},
        {"%BA", std::nullopt},        // a lone lead byte
        {"abc%BA", std::nullopt},     // ... at the end of a keyword
        {"%BA%20%EC", std::nullopt},  // a lead byte before a space
        {"%81%7F", std::nullopt},     // a lead byte before a byte that trails nothing
        {"%E7%BA%A2", std::nullopt},  // UTF-8 of 红: a pair, then a lone lead byte
        {"%00", std::nullopt},        // a zero byte cannot live in a text
        {"%BA%00", std::nullopt},     // nor hide behind a lead byte
        {"%G1", std::nullopt},        // escapes as strict as ever
        {"%A", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(percent_decode_gbk(c.raw), c.decoded) << c.raw;
    }
}

// What GBK lacks goes out as a decimal reference, supplementary characters as one code point, never as a
// question mark; what it holds goes out as its bytes.
TEST(Utf8ToGbkHtml, WritesGbkBytesAndReferencesForTheRest) {
    const struct {
        const char* utf8;
        const char* gbk;
    } cases[] = {
        {"ab & <c>", "ab & <c>"},
        {"红楼梦", "\xBA\xEC\xC2\xA5\xC3\xCE"},
        {"Война", "\xA7\xA3\xA7\xE0\xA7\xDB\xA7\xDF\xA7\xD1"},
        {"Misérables —", "Mis\xA8\xA6rables \xA1\xAA"},
        {"ขุน", "&#3586;&#3640;&#3609;"},
        {"🐰 x", "&#128048; x"},
        {"a\xFF"
         "b",
         "a&#65533;b"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_to_gbk_html(c.utf8), c.gbk) << c.utf8;
    }
}

// The code points ICU's own escape drops without a word, the default-ignorable ones GBK lacks, are references too:
// a page of such a text is never empty.
TEST(Utf8ToGbkHtml, IgnorableCharactersAreReferencesNotDropped) {
    const struct {
        const char* utf8;
        const char* gbk;
    } cases[] = {
        {"\xF3\xA0\x8F\x8F", "&#918479;"},  // U+E03CF, unassigned in plane 14
        {"\xF3\xA0\x80\x81", "&#917505;"},  // U+E0001, the language tag
        {"a\u200Bb\uFEFF", "a&#8203;b&#65279;"},
        {"\u2060\u00AD\u034F", "&#8288;&#173;&#847;"},
        {"红\u200D楼", "\xBA\xEC&#8205;\xC2\xA5"},
        {"红楼梦 第一回", "\xBA\xEC\xC2\xA5\xC3\xCE \xB5\xDA\xD2\xBB\xBB\xD8"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_to_gbk_html(c.utf8), c.gbk) << c.utf8;
    }
}

TEST(PercentDecode, RandomInputNeverYieldsMalformedText) {
    std::mt19937 random(7);
    const std::string alphabet = "%0123456789ABCDEFGabcdefg+ \xe4\xb8\xad\xff\x80";
    for (int round = 0; round < 20000; ++round) {
        std::string raw;
        const int length = static_cast<int>(random() % 12);
        for (int i = 0; i < length; ++i) {
            raw.push_back(alphabet[random() % alphabet.size()]);
        }
        if (const auto decoded = percent_decode(raw)) {
            EXPECT_TRUE(utf8_decode(*decoded).has_value()) << raw;
            EXPECT_EQ(decoded->find('\0'), std::string::npos) << raw;
        }
    }
}

TEST(KeywordWords, SplitsAtBothSpacesFoldsCaseAndDropsRepeats) {
    const auto words = keyword_words("  Debian\u3000ISO  debian 电影\u3000\u3000ÄRGER ");
    const std::vector<std::u32string> expected = {U"debian", U"iso", U"电影", U"ärger"};
    EXPECT_EQ(words, expected);
    EXPECT_TRUE(keyword_words(" \u3000 ").empty());
    EXPECT_TRUE(keyword_words("\xff").empty());
}

TEST(Utf8Sanitize, ReplacesEveryMalformedByteAndKeepsTheRest) {
    EXPECT_EQ(utf8_sanitize("ok\xff\xe4\xb8\xad\xe4\xb8"), "ok\uFFFD中\uFFFD\uFFFD");
    EXPECT_EQ(utf8_sanitize(std::string("a\0b", 3)), "ab");
}

}  // namespace
}  // namespace lunvek::site
