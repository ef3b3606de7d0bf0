// The sources file: what each shape of sources.toml gives (sources kept, the one problem with its line), where
// the file lives, and writing it: private mode, a round trip, a file that was not read whole left alone, a file
// another writer changed meanwhile merged with or left alone, and a link followed to its file.
#include "search/sources.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <optional>

namespace lunvek {

// Found by GoogleTest through the type's namespace.
void PrintTo(  // NOLINT(readability-identifier-naming): the name GoogleTest looks for
    const TorznabSourceConfig& s, std::ostream* out) {
    *out << "{" << s.name << ", " << s.url << ", " << s.apikey << ", " << s.enabled << "}";
}

namespace {

// A folder of its own under the tests' private TMPDIR.
std::filesystem::path fresh_folder(const std::string& name) {
    std::filesystem::path folder = std::filesystem::path(getenv("TMPDIR")) / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

void write_file(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ReadCase {
    const char* what;
    std::optional<std::string> file;  // nullopt: no file at all
    bool builtin_enabled;
    std::vector<TorznabSourceConfig> torznab;
    std::string problem;
};

TEST(Sources, ReadsEachShapeOfTheFile) {
    const std::string jackett = "http://127.0.0.1:9117/api/v2.0/indexers/all/results/torznab/";
    const std::vector<ReadCase> cases = {
        {"no file", std::nullopt, true, {}, ""},
        {"empty file", "", true, {}, ""},
        {"built-in site disabled", "[builtin]\nenabled = false\n", false, {}, ""},
        {"two sources, one disabled, urls with and without api",
         "[builtin]\nenabled = true\n\n"
         "[[torznab]]\nname = \"Home Jackett\"\nurl = \"" +
             jackett +
             "\"\napikey = \"k1\"\nenabled = true\n\n"
             "[[torznab]]\nname = \"Prowlarr 1\"\nurl = \"http://h:9696/1/api\"\nenabled = false\n",
         true,
         {{"Home Jackett", jackett, "k1", true}, {"Prowlarr 1", "http://h:9696/1/api", "", false}},
         ""},
        {"a source without a name is named by its url",
         "[[torznab]]\nurl = \"http://h:3333/torznab\"\n",
         true,
         {{"http://h:3333/torznab", "http://h:3333/torznab", "", true}},
         ""},
        {"a default name holds neither the address's credentials nor its key",
         "[[torznab]]\nurl = \"http://u:pw@h:3333/torznab?apikey=K1&t=x\"\n",
         true,
         {{"http://***@h:3333/torznab?apikey=***&t=x", "http://u:pw@h:3333/torznab?apikey=K1&t=x", "", true}},
         ""},
        {"a name saved with a key in it is read without it",
         "[[torznab]]\nname = \"http://h/api?apikey=K1\"\nurl = \"http://h/api?apikey=K1\"\n\n"
         "[[torznab]]\nname = \"mine K2\"\nurl = \"http://h/\"\napikey = \"K2\"\n",
         true,
         {{"http://h/api?apikey=***", "http://h/api?apikey=K1", "", true}, {"mine ***", "http://h/", "K2", true}},
         ""},
        {"a source without url is left out, the others kept",
         "[[torznab]]\nname = \"a\"\nurl = \"http://a/api\"\n\n"
         "# the next one has no url\n"
         "[[torznab]]\nname = \"b\"\napikey = \"x\"\n\n"
         "[[torznab]]\nname = \"c\"\nurl = \"http://c/\"\n",
         true,
         {{"a", "http://a/api", "", true}, {"c", "http://c/", "", true}},
         "sources.toml line 6: a [[torznab]] source needs a url"},
        {"an empty url is no url",
         "[[torznab]]\nname = \"a\"\nurl = \"\"\n",
         true,
         {},
         "sources.toml line 1: a [[torznab]] source needs a url"},
        {"parse error: the built-in site alone, the line of the fault",
         "[builtin]\nenabled = false\n\n[[torznab]]\nname = \"a\"\nurl = http://a/\n",
         true,
         {},
         "sources.toml line 6: "},
        {"enabled of the wrong type leaves its source out",
         "[[torznab]]\nname = \"a\"\nurl = \"http://a/\"\nenabled = \"yes\"\n\n"
         "[[torznab]]\nname = \"b\"\nurl = \"http://b/\"\n",
         true,
         {{"b", "http://b/", "", true}},
         "sources.toml line 4: enabled must be true or false"},
        {"a url of the wrong type",
         "[[torznab]]\nurl = 7\n",
         true,
         {},
         "sources.toml line 2: url must be text in quotes"},
        {"the built-in flag of the wrong type keeps the site",
         "[builtin]\nenabled = 0\n",
         true,
         {},
         "sources.toml line 2: enabled must be true or false"},
        {"torznab as one table instead of [[torznab]]",
         "[torznab]\nurl = \"http://a/\"\n",
         true,
         {},
         "sources.toml line 1: torznab must be [[torznab]] sections"},
        {"of several problems, the one nearest the top is told",
         "[[torznab]]\nurl = 1\nenabled = \"yes\"\n\n[[torznab]]\nname = \"a\"\n",
         true,
         {},
         "sources.toml line 2: url must be text in quotes"},
        {"a [[site]] without a definition is left out",
         "[[site]]\nenabled = true\n",
         true,
         {},
         "sources.toml line 1: a [[site]] needs a definition (the name of its .toml file)"},
        {"unknown keys are ignored",
         "colour = \"blue\"\n[builtin]\nenabled = false\nspeed = 3\n"
         "[[torznab]]\nurl = \"http://a/\"\nname = \"a\"\ncategories = [2000, 5000]\n",
         false,
         {{"a", "http://a/", "", true}},
         ""},
    };
    const auto folder = fresh_folder("read");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = folder / "sources.toml";
        std::filesystem::remove(path);
        if (c.file) {
            write_file(path, *c.file);
        }
        const SourcesRead read = read_sources(path);
        EXPECT_EQ(read.sources.builtin_enabled, c.builtin_enabled);
        EXPECT_EQ(read.sources.torznab, c.torznab);
        if (c.problem.ends_with(": ")) {
            // A parse error's wording is the parser's; the file, the line and that there is one are ours.
            EXPECT_TRUE(read.problem.starts_with(c.problem)) << read.problem;
            EXPECT_GT(read.problem.size(), c.problem.size());
        } else {
            EXPECT_EQ(read.problem, c.problem);
        }
        EXPECT_EQ(read.may_rewrite, c.problem.empty());
    }
}

TEST(Sources, AFileThatCannotBeReadGivesTheBuiltInSiteAndAProblem) {
    const auto folder = fresh_folder("unreadable");
    const auto path = folder / "sources.toml";
    // Modes do not stop root, so the cases are a folder and a FIFO in the file's place (the FIFO must not
    // block the read), and a file past the size cap.
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { std::filesystem::create_directory(path); }, "sources.toml: could not be read (not a regular file)"},
        {[&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "sources.toml: could not be read (not a regular file)"},
        {[&] { write_file(path, "# " + std::string(std::size_t{1024} * 1024, 'x') + "\n"); },
         "sources.toml: larger than 1 MiB, not read"},
    };
    for (const auto& [make, problem] : cases) {
        SCOPED_TRACE(problem);
        std::filesystem::remove_all(path);
        make();
        const SourcesRead read = read_sources(path);
        EXPECT_TRUE(read.sources.builtin_enabled);
        EXPECT_TRUE(read.sources.torznab.empty());
        EXPECT_EQ(read.problem, problem);
        EXPECT_FALSE(read.may_rewrite);
    }
}

TEST(Sources, FilePathFollowsXdgConfigHomeThenHome) {
    const auto restore = [](const char* name, const char* value) {
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    };
    const char* old_xdg = getenv("XDG_CONFIG_HOME");
    const char* old_home = getenv("HOME");
    const std::string saved_xdg = old_xdg != nullptr ? old_xdg : "";
    const std::string saved_home = old_home != nullptr ? old_home : "";

    setenv("XDG_CONFIG_HOME", "/x/config", 1);
    setenv("HOME", "/h", 1);
    EXPECT_EQ(sources_file_path(), std::filesystem::path("/x/config/lunvek/sources.toml"));
    setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored, as the base directory rules say
    EXPECT_EQ(sources_file_path(), std::filesystem::path("/h/.config/lunvek/sources.toml"));
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(sources_file_path(), std::filesystem::path("/h/.config/lunvek/sources.toml"));
    unsetenv("HOME");
    EXPECT_EQ(sources_file_path(), std::nullopt);

    restore("XDG_CONFIG_HOME", old_xdg != nullptr ? saved_xdg.c_str() : nullptr);
    restore("HOME", old_home != nullptr ? saved_home.c_str() : nullptr);
}

TEST(Sources, WritesPrivatelyAndReadsBackWhatItWrote) {
    const auto folder = fresh_folder("write");
    const auto path = folder / "config" / "lunvek" / "sources.toml";
    Sources sources;
    sources.builtin_enabled = false;
    sources.torznab = {
        {"Home \"Jackett\" 家", "http://127.0.0.1:9117/api/v2.0/indexers/all/results/torznab/", "secret\\key", true},
        {"bitmagnet", "http://127.0.0.1:3333/torznab", "", false}};

    const SourcesRead before = read_sources(path);
    ASSERT_TRUE(before.may_rewrite);
    const SourcesWriteOutcome outcome = write_sources(path, sources, before);
    ASSERT_EQ(outcome.status, SourcesWriteStatus::written) << outcome.detail;

    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    ASSERT_EQ(stat(path.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700U);
    // Nothing but the file itself is left in its folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1);

    const SourcesRead again = read_sources(path);
    EXPECT_EQ(again.problem, "");
    EXPECT_EQ(again.sources.builtin_enabled, false);
    EXPECT_EQ(again.sources.torznab, sources.torznab);

    // Replacing a file that was read whole.
    sources.torznab.pop_back();
    ASSERT_EQ(write_sources(path, sources, again).status, SourcesWriteStatus::written);
    EXPECT_EQ(read_sources(path).sources.torznab, sources.torznab);
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);
}

TEST(Sources, AWriteThatFailsSaysSo) {
    const auto folder = fresh_folder("fail");
    write_file(folder / "plain", "");  // a file where the folder should be: root cannot write there either
    const auto path = folder / "plain" / "sources.toml";
    const SourcesWriteOutcome outcome = write_sources(path, Sources{}, SourcesRead{});
    EXPECT_EQ(outcome.status, SourcesWriteStatus::failed);
    EXPECT_NE(outcome.detail.find("Not a directory"), std::string::npos) << outcome.detail;
    EXPECT_EQ(read_file(folder / "plain"), "");
}

TEST(Sources, NeverReplacesAFileThatWasNotReadWhole) {
    const auto folder = fresh_folder("refuse");
    const auto path = folder / "sources.toml";
    for (const std::string broken : {"[[torznab]\nurl = \"http://a/\"\n", "[[torznab]]\nname = \"no url\"\n"}) {
        write_file(path, broken);
        const SourcesRead read = read_sources(path);
        const SourcesWriteOutcome outcome = write_sources(path, read.sources, read);
        EXPECT_EQ(outcome.status, SourcesWriteStatus::refused);
        EXPECT_FALSE(outcome.detail.empty());
        EXPECT_EQ(read_file(path), broken);
    }
}

TEST(Sources, TellsWhetherTheFileHoldsComments) {
    const struct {
        const char* text;
        bool comments;
    } cases[] = {
        {"[builtin]\nenabled = true\n", false},
        {"# mine\n[builtin]\nenabled = true\n", true},
        {"[builtin]\nenabled = true # for now\n", true},
        {"[[torznab]]\nname = \"a # b\"\nurl = 'http://x/#y'\n", false},
        {"[[torznab]]\nname = \"q\\\"#\"\nurl = \"http://x/\"\n", false},
        {"[[torznab]]\nurl = \"http://x/\"\napikey = \"\"\"\n# inside\n\"\"\"\n", false},
        {"[[torznab]]\nurl = \"http://x/\"\napikey = \'\'\'#\'\'\' # after\n", true},
    };
    for (const auto& c : cases) {
        const SourcesRead read = parse_sources(c.text, "sources.toml");
        ASSERT_EQ(read.problem, "") << c.text;
        EXPECT_EQ(read.comments, c.comments) << c.text;
    }
}

TEST(Sources, ARewriteKeepsTheKeysItDoesNotKnowOfTheSourcesThatStay) {
    const auto folder = fresh_folder("unknown");
    const auto path = folder / "sources.toml";
    write_file(path,
               "theme = \"dark\"\n[builtin]\nenabled = true\nnote = \"kept\"\n"
               "[[torznab]]\nname = \"one\"\nurl = \"http://one/\"\napikey = \"k1\"\ncategories = [5000]\n"
               "[[torznab]]\nname = \"two\"\nurl = \"http://two/\"\ncategories = [2000]\n"
               "[[site]]\ndefinition = \"demo\"\nnote = \"mine\"\n[[site]]\ndefinition = \"alt\"\nenabled = false\n");
    const SourcesRead read = read_sources(path);
    EXPECT_EQ(read.sources.sites, (std::vector<SiteSourceConfig>{{"demo", true}, {"alt", false}}));
    ASSERT_TRUE(read.may_rewrite) << read.problem;
    EXPECT_FALSE(read.comments);

    // The user switches the built-in site and "one" off, drops its key, removes "two" and adds "three".
    Sources edited = read.sources;
    edited.builtin_enabled = false;
    edited.torznab[0].enabled = false;
    edited.torznab[0].apikey = "";
    edited.torznab.erase(edited.torznab.begin() + 1);
    edited.torznab.push_back({"three", "http://three/", "k3", true});
    edited.sites[0].enabled = false;  // and switches the demo site off, removes "alt"
    edited.sites.pop_back();
    ASSERT_EQ(write_sources(path, edited, read).status, SourcesWriteStatus::written);

    const std::string text = read_file(path);
    EXPECT_NE(text.find("theme = 'dark'"), std::string::npos) << text;
    EXPECT_NE(text.find("note = 'kept'"), std::string::npos) << text;
    EXPECT_NE(text.find("note = 'mine'"), std::string::npos) << text;  // the demo site's table stayed
    EXPECT_NE(text.find("5000"), std::string::npos) << text;
    EXPECT_EQ(text.find("2000"), std::string::npos) << text;  // went with its source
    EXPECT_EQ(text.find("k1"), std::string::npos) << text;
    const SourcesRead again = read_sources(path);
    EXPECT_EQ(again.problem, "");
    EXPECT_FALSE(again.sources.builtin_enabled);
    EXPECT_EQ(again.sources.torznab, edited.torznab);
    EXPECT_EQ(again.sources.sites, edited.sites);
}

struct SecondWriterCase {
    const char* what;
    std::function<void(Sources&)> edit;
    std::string other;               // the file as the other writer left it between the read and the write
    std::optional<Sources> written;  // nullopt: refused, the other writer's file left as it is
    std::string kept;                // a text the written file holds
};

TEST(Sources, AFileChangedSinceItWasReadIsMergedWithOrLeftAlone) {
    const std::string one = "[[torznab]]\nname = \"one\"\nurl = \"http://one/\"\napikey = \"k1\"\n";
    const std::string two = "[[torznab]]\nname = \"two\"\nurl = \"http://two/\"\n";
    const std::string demo = "[[site]]\ndefinition = \"demo\"\n";
    const std::string added =
        "[[torznab]]\nname = \"added\"\nurl = \"http://added/\"\napikey = \"k9\"\ncategories = [5070]\n";
    const TorznabSourceConfig three{"three", "http://three/", "k3", true};
    const auto sources = [](bool builtin, std::vector<TorznabSourceConfig> torznab,
                            std::vector<SiteSourceConfig> sites) {
        return Sources{builtin, torznab, sites};
    };
    const std::vector<SecondWriterCase> cases = {
        {"an indexer added there keeps its key and settings beside every edit made here",
         [&](Sources& s) {
             s.builtin_enabled = false;
             s.torznab[0].enabled = false;
             s.torznab.erase(s.torznab.begin() + 1);
             s.torznab.push_back(three);
             s.sites[0].enabled = false;
         },
         one + two + demo + added,
         sources(false, {{"one", "http://one/", "k1", false}, {"added", "http://added/", "k9", true}, three},
                 {{"demo", false}}),
         "5070"},
        {"what changed there alone is taken as it is there", [&](Sources& s) { s.torznab.push_back(three); },
         "[builtin]\nenabled = false\n" + one.substr(0, one.size() - 4) + "k2\"\n" + demo +
             "[[site]]\ndefinition = \"alt\"\n",
         sources(false, {{"one", "http://one/", "k2", true}, three}, {{"demo", true}, {"alt", true}}), ""},
        {"the same change on both sides", [&](Sources& s) { s.torznab[1].enabled = false; },
         one + two + "enabled = false\n" + demo,
         sources(true, {{"one", "http://one/", "k1", true}, {"two", "http://two/", "", false}}, {{"demo", true}}), ""},
        {"removed here, changed there", [&](Sources& s) { s.torznab.erase(s.torznab.begin()); },
         one.substr(0, one.size() - 4) + "k2\"\n" + two + demo, std::nullopt, ""},
        {"changed here, removed there", [&](Sources& s) { s.torznab[1].enabled = false; }, one + demo, std::nullopt,
         ""},
        {"added on both sides, differently",
         [&](Sources& s) {
             s.sites.push_back({"alt", true});
         },
         one + two + demo + "[[site]]\ndefinition = \"alt\"\nenabled = false\n", std::nullopt, ""},
        {"no longer parses", [&](Sources& s) { s.builtin_enabled = false; }, one + two + demo + "[[torznab]\n",
         std::nullopt, ""},
        {"now holds comments", [&](Sources& s) { s.builtin_enabled = false; }, "# mine\n" + one + two + demo,
         std::nullopt, ""},
    };
    const auto path = fresh_folder("second-writer") / "sources.toml";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(path, one + two + demo);
        const SourcesRead read = read_sources(path);
        ASSERT_TRUE(read.may_rewrite) << read.problem;
        Sources edited = read.sources;
        c.edit(edited);
        write_file(path, c.other);

        const SourcesWriteOutcome outcome = write_sources(path, edited, read);
        if (!c.written) {
            EXPECT_EQ(outcome.status, SourcesWriteStatus::refused);
            EXPECT_TRUE(outcome.detail.starts_with("sources.toml was changed since it was read, and "))
                << outcome.detail;
            EXPECT_EQ(read_file(path), c.other);
            continue;
        }
        ASSERT_EQ(outcome.status, SourcesWriteStatus::written) << outcome.detail;
        const SourcesRead again = read_sources(path);
        EXPECT_EQ(again.problem, "");
        EXPECT_EQ(again.sources.builtin_enabled, c.written->builtin_enabled);
        EXPECT_EQ(again.sources.torznab, c.written->torznab);
        EXPECT_EQ(again.sources.sites, c.written->sites);
        EXPECT_NE(read_file(path).find(c.kept), std::string::npos) << read_file(path);
    }
}

TEST(Sources, ALinkIsFollowedToItsFileWhichIsReplacedInItsOwnFolder) {
    const auto folder = fresh_folder("links");
    const auto dotfiles = folder / "dotfiles";
    const auto config = folder / "config" / "lunvek";
    const auto path = config / "sources.toml";
    const auto target = dotfiles / "sources.toml";
    const struct {
        const char* what;
        std::filesystem::path link;
        std::filesystem::path further;  // a second link, in dotfiles, to sources.toml there; "" for none
    } cases[] = {
        {"an absolute link into another folder", target, ""},
        {"a relative link, read from its own folder", "../../dotfiles/sources.toml", ""},
        {"a relative link to a relative link", "../../dotfiles/mine.toml", "sources.toml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(config);
        std::filesystem::create_directories(dotfiles);
        write_file(target, "[[torznab]]\nurl = \"http://a/\"\n");
        std::filesystem::create_symlink(c.link, path);
        if (!c.further.empty()) {
            std::filesystem::create_symlink(c.further, dotfiles / "mine.toml");
        }
        const SourcesRead read = read_sources(path);
        ASSERT_EQ(read.sources.torznab.size(), 1U);
        Sources edited = read.sources;
        edited.torznab[0].enabled = false;
        const SourcesWriteOutcome outcome = write_sources(path, edited, read);
        ASSERT_EQ(outcome.status, SourcesWriteStatus::written) << outcome.detail;

        ASSERT_TRUE(std::filesystem::is_symlink(path));
        EXPECT_EQ(std::filesystem::read_symlink(path), c.link);
        ASSERT_FALSE(std::filesystem::is_symlink(target));
        EXPECT_FALSE(read_sources(target).sources.torznab.at(0).enabled);
        // No temporary file is left beside the link or the file.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(config), {}), 1);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dotfiles), {}), c.further.empty() ? 1 : 2);
        struct stat info {};
        ASSERT_EQ(stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600U);
    }

    // A link to nothing: refused, and neither the link nor a file in its place is made.
    std::filesystem::remove(path);
    std::filesystem::create_symlink(folder / "gone" / "sources.toml", path);
    const SourcesWriteOutcome outcome = write_sources(path, Sources{}, read_sources(path));
    EXPECT_EQ(outcome.status, SourcesWriteStatus::refused);
    EXPECT_EQ(outcome.detail, "sources.toml is a link to " + (folder / "gone" / "sources.toml").string() +
                                  ", which does not exist; the link is left as it is");
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_FALSE(std::filesystem::exists(folder / "gone"));
}

}  // namespace
}  // namespace lunvek
