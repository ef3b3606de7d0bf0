// The shipped definitions of the demo site's alternative layouts, searched through the fetch loop against the
// real lunvek-site (--layout alt and --layout alt-gbk) on the Unicode test catalogue: every row holds its entry's
// values as the site writes them, names in any script intact after decoding, paged by the next-page link alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "search/definition_source.h"
#include "search/site_definition.h"
#include "tests/support/test_site.h"

namespace lunvek::testing {
namespace {

struct CatalogueEntry {
    std::string date, files, hash;
};

// The test catalogue by name, read as the site reads it: tab-separated, '#' lines are comments.
std::map<std::string, CatalogueEntry> read_catalogue() {
    std::map<std::string, CatalogueEntry> entries;
    std::ifstream in(LUNVEK_SITE_UNICODE_CATALOGUE_FILE);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        for (size_t start = 0, tab = 0; tab != std::string::npos; start = tab + 1) {
            tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab - start));
        }
        if (!line.starts_with("#") && fields.size() == 5) {
            entries[fields[0]] = {fields[1], fields[3], fields[4]};
        }
    }
    return entries;
}

int hash_byte(const std::string& hash, int index) {
    return std::stoi(hash.substr(2 * static_cast<size_t>(index), 2), nullptr, 16);
}

// A magnet's display name as its bytes.
std::string percent_decoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

struct Layout {
    const char* file;
    const char* flag;
    const char* encoding;
};
constexpr Layout layouts[] = {{"alt.toml", "alt", "utf-8"}, {"alt-gbk.toml", "alt-gbk", "gbk"}};

// The definition as shipped, pointed at `base`.
std::shared_ptr<SiteDefinition> shipped_at(const Layout& layout, const std::string& base) {
    const DefinitionRead read = read_site_definition(std::string(LUNVEK_SITES_DIR "/") + layout.file);
    EXPECT_EQ(read.problem, "") << layout.file;
    if (read.definition == nullptr) {
        return nullptr;
    }
    EXPECT_EQ(read.definition->encoding, layout.encoding);
    auto definition = std::make_shared<SiteDefinition>(*read.definition);
    definition->base_url = base;
    return definition;
}

TEST(AltDefinitions, ReadEveryRowAsTheSiteWroteItInBothEncodings) {
    const auto catalogue = read_catalogue();
    ASSERT_EQ(catalogue.size(), 12u);
    // Keywords GBK can carry; their results hold Thai, emoji, accents, "&", "<" and quotes all the same.
    // Names in catalogue order, each with its size as the list writes sizes.
    const struct {
        const char* keyword;
        std::vector<std::pair<std::string, std::string>> rows;
    } cases[] = {
        {"librivox",
         {{"Война и мир - Лев Толстой (аудиокнига) LibriVox", "1.20 GB"},
          {"นิราศภูเขาทอง สุนทรภู่ LibriVox", "8.00 MB"},
          {"Pride & Prejudice <unabridged> - Jane Austen LibriVox", "393.00 MB"},
          {"Les Misérables — Victor Hugo LibriVox", "1.00 GB"}}},
        {"война",
         {{"Война и мир - Лев Толстой (аудиокнига) LibriVox", "1.20 GB"},
          {"Война и мир. Том 2 - Лев Толстой", "70.00 MB"}}},
        {"红楼梦", {{"红楼梦 曹雪芹 有声书", "3.00 GB"}}},
        {"Sintel", {{"Sintel 🐉 Синтел 720p", "650.00 MB"}}},
        {"bunny 1080p", {{"Big Buck Bunny 🐰 1080p (Blender open movie)", "885.65 MB"}}},
        {"alice", {{"Alice's Adventures in Wonderland \"illustrated\"", "10.00 MB"}}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.file);
        TestSite site(
            {"--layout", layout.flag, "--catalogue", LUNVEK_SITE_UNICODE_CATALOGUE_FILE, "--results-per-page", "3"});
        const auto definition = shipped_at(layout, site.base());
        ASSERT_NE(definition, nullptr);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.keyword);
            std::vector<DefinitionRow> rows;
            const DefinitionOutcome outcome = fetch_definition(*definition, c.keyword, [&rows](const auto& page) {
                rows.insert(rows.end(), page.begin(), page.end());
                return true;
            });
            EXPECT_EQ(outcome.status, DefinitionStatus::ok);
            EXPECT_FALSE(outcome.no_results);
            EXPECT_EQ(outcome.pages, static_cast<int>(c.rows.size() + 2) / 3);  // three a page
            ASSERT_EQ(rows.size(), c.rows.size());
            for (size_t i = 0; i < rows.size(); ++i) {
                const auto& [name, size] = c.rows[i];
                const auto entry = catalogue.find(name);
                ASSERT_NE(entry, catalogue.end()) << name;
                const std::string& hash = entry->second.hash;
                EXPECT_EQ(rows[i].name, name);
                EXPECT_EQ(rows[i].size, size);
                EXPECT_EQ(rows[i].files, entry->second.files);
                char time[16];
                std::snprintf(time, sizeof time, " %02d:%02d", hash_byte(hash, 2) % 24, hash_byte(hash, 3) % 60);
                EXPECT_EQ(rows[i].date, entry->second.date + time);
                EXPECT_EQ(rows[i].seeders, hash_byte(hash, 0));
                const std::string magnet = "magnet:?xt=urn:btih:" + hash + "&dn=";
                ASSERT_TRUE(rows[i].magnet.starts_with(magnet)) << rows[i].magnet;
                EXPECT_EQ(percent_decoded(rows[i].magnet.substr(magnet.size())), name);
            }
        }
        for (const char* keyword : {"zzzqqq", "война zzz", "红楼梦 zzz"}) {
            const DefinitionOutcome none = fetch_definition(*definition, keyword, [](const auto&) { return true; });
            EXPECT_EQ(none.status, DefinitionStatus::ok) << keyword;
            EXPECT_TRUE(none.no_results) << keyword;
            EXPECT_EQ(none.pages, 1) << keyword;
        }
    }
}

}  // namespace
}  // namespace lunvek::testing
