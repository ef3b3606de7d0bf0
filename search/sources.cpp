// Reading and writing sources.toml with toml++; POSIX calls where the file's mode and an atomic replace matter.
#include "search/sources.h"

#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <toml++/toml.h>
#include <cstdint>
#include <sstream>
#include <string_view>

#include "search/settings_file.h"
#include "search/sources_merge.h"
#include "text/trace.h"

namespace lunvek {

namespace {

// As the kernel's own limit on links followed in one path.
constexpr int max_links = 40;

// Keeps the problem nearest the top of the file (a table's keys are visited in name order, not line order)
// and remembers that some part of the file was not taken in.
class Problems {
  public:
    Problems(std::string file, SourcesRead& read) : file_(std::move(file)), read_(read) {}

    void add(const toml::source_region& where, std::string_view what) {
        read_.may_rewrite = false;
        const auto line = where.begin.line;
        if (!read_.problem.empty() && line >= line_) {
            return;
        }
        line_ = line;
        read_.problem = file_;
        if (line > 0) {
            read_.problem += " line " + std::to_string(line);
        }
        read_.problem += ": ";
        read_.problem += what;
    }

  private:
    std::string file_;
    SourcesRead& read_;
    toml::source_index line_ = 0;
};

// A true or false value; nullopt (with a problem) for any other type.
std::optional<bool> read_flag(const toml::node& node, std::string_view key, Problems& problems) {
    if (const auto* flag = node.as_boolean()) {
        return flag->get();
    }
    problems.add(node.source(), std::string(key) + " must be true or false");
    return std::nullopt;
}

// A quoted string; nullopt (with a problem) for any other type.
std::optional<std::string> read_string(const toml::node& node, std::string_view key, Problems& problems) {
    if (const auto* text = node.as_string()) {
        return text->get();
    }
    problems.add(node.source(), std::string(key) + " must be text in quotes");
    return std::nullopt;
}

// One [[torznab]] table; nullopt when it is left out.
std::optional<TorznabSourceConfig> read_torznab(const toml::table& table, Problems& problems) {
    TorznabSourceConfig source;
    bool usable = true;
    for (const auto& [key, node] : table) {
        const std::string_view name = key.str();
        std::optional<std::string> text;
        if (name == "enabled") {
            const auto flag = read_flag(node, name, problems);
            usable = usable && flag.has_value();
            source.enabled = flag.value_or(false);
            continue;
        }
        if (name != "name" && name != "url" && name != "apikey") {
            continue;
        }
        text = read_string(node, name, problems);
        if (!text) {
            usable = false;
            continue;
        }
        if (name == "name") {
            source.name = std::move(*text);
        } else if (name == "url") {
            source.url = std::move(*text);
        } else {
            source.apikey = std::move(*text);
        }
    }
    if (usable && source.url.empty()) {
        problems.add(table.source(), "a [[torznab]] source needs a url");
        usable = false;
    }
    if (!usable) {
        return std::nullopt;
    }
    // A name an earlier version saved as the url, key and all, is shown without it and saved so next time.
    source.name = source_name(source.name, source.url, source.apikey);
    return source;
}

// One [[site]] table; nullopt when it is left out.
std::optional<SiteSourceConfig> read_site(const toml::table& table, Problems& problems) {
    SiteSourceConfig site;
    bool usable = true;
    for (const auto& [key, node] : table) {
        if (key.str() == "enabled") {
            const auto flag = read_flag(node, key.str(), problems);
            usable = usable && flag.has_value();
            site.enabled = flag.value_or(false);
        } else if (key.str() == "definition") {
            const auto text = read_string(node, key.str(), problems);
            usable = usable && text.has_value();
            site.definition = text.value_or("");
        }
    }
    if (usable && site.definition.empty()) {
        problems.add(table.source(), "a [[site]] needs a definition (the name of its .toml file)");
        usable = false;
    }
    return usable ? std::optional<SiteSourceConfig>(site) : std::nullopt;
}

void read_sites(const toml::table& root, Problems& problems, Sources& sources) {
    const auto* site = root.get("site");
    if (site == nullptr) {
        return;
    }
    const auto* list = site->as_array();
    if (list == nullptr) {
        problems.add(site->source(), "site must be [[site]] sections");
        return;
    }
    for (const auto& element : *list) {
        const auto* table = element.as_table();
        if (table == nullptr) {
            problems.add(element.source(), "site must be [[site]] sections");
        } else if (auto read = read_site(*table, problems)) {
            sources.sites.push_back(std::move(*read));
        }
    }
}

void read_root(const toml::table& root, Problems& problems, Sources& sources) {
    read_sites(root, problems, sources);
    if (const auto* builtin = root.get("builtin")) {
        if (const auto* table = builtin->as_table()) {
            if (const auto* enabled = table->get("enabled")) {
                sources.builtin_enabled = read_flag(*enabled, "enabled", problems).value_or(true);
            }
        } else {
            problems.add(builtin->source(), "builtin must be a [builtin] section");
        }
    }
    const auto* torznab = root.get("torznab");
    if (torznab == nullptr) {
        return;
    }
    const auto* list = torznab->as_array();
    if (list == nullptr) {
        problems.add(torznab->source(), "torznab must be [[torznab]] sections");
        return;
    }
    for (const auto& element : *list) {
        const auto* table = element.as_table();
        if (table == nullptr) {
            problems.add(element.source(), "torznab must be [[torznab]] sections");
            continue;
        }
        if (auto source = read_torznab(*table, problems)) {
            sources.torznab.push_back(std::move(*source));
        }
    }
}

// Whether TOML text holds a comment: a "#" outside every kind of string. The text has parsed, so a string
// always ends.
bool holds_comment(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const char quote = text[at];
        if (quote == '#') {
            return true;
        }
        if (quote != '"' && quote != '\'') {
            ++at;
            continue;
        }
        const std::string triple(3, quote);
        const bool multi_line = text.compare(at, 3, triple) == 0;
        const std::string closing = multi_line ? triple : std::string(1, quote);
        at += closing.size();
        while (at < text.size() && text.compare(at, closing.size(), closing) != 0) {
            at += quote == '"' && text[at] == '\\' ? 2 : 1;  // a basic string's escape may be \"
        }
        at += closing.size();
    }
    return false;
}

// The [[torznab]] tables of the new text. Read whole, the file's n-th table is the n-th source read; a source
// that has one of the old sources' name and url keeps its table.
void write_torznab(toml::table& root, const Sources& sources, const SourcesRead& as_read) {
    const toml::array* old_list = root["torznab"].as_array();
    const auto& old_sources = as_read.sources.torznab;
    const bool tables_known = old_list != nullptr && old_list->size() == old_sources.size();
    std::vector<bool> taken(old_sources.size(), false);
    toml::array list;
    for (const auto& source : sources.torznab) {
        toml::table table;
        for (std::size_t n = 0; tables_known && n < old_sources.size(); ++n) {
            if (!taken[n] && old_sources[n].name == source.name && old_sources[n].url == source.url) {
                taken[n] = true;
                if (const auto* old_table = (*old_list)[n].as_table()) {
                    table = *old_table;
                }
                break;
            }
        }
        // A name that is only the default is not written: the file then names the source by its url, as read.
        if (source.name == source_name("", source.url, source.apikey)) {
            table.erase("name");
        } else {
            table.insert_or_assign("name", source.name);
        }
        table.insert_or_assign("url", source.url);
        table.insert_or_assign("enabled", source.enabled);
        if (source.apikey.empty()) {
            table.erase("apikey");
        } else {
            table.insert_or_assign("apikey", source.apikey);
        }
        list.push_back(std::move(table));
    }
    if (list.empty()) {
        root.erase("torznab");
    } else {
        root.insert_or_assign("torznab", std::move(list));
    }
}

// The [[site]] tables the same way: a site that stays keeps its table, matched by its definition.
void write_sites(toml::table& root, const Sources& sources, const SourcesRead& as_read) {
    const toml::array* old_sites = root["site"].as_array();
    const auto& old_configs = as_read.sources.sites;
    const bool sites_known = old_sites != nullptr && old_sites->size() == old_configs.size();
    std::vector<bool> site_taken(old_configs.size(), false);
    toml::array sites;
    for (const auto& site : sources.sites) {
        toml::table table;
        for (std::size_t n = 0; sites_known && n < old_configs.size(); ++n) {
            if (!site_taken[n] && old_configs[n].definition == site.definition) {
                site_taken[n] = true;
                if (const auto* old_table = (*old_sites)[n].as_table()) {
                    table = *old_table;
                }
                break;
            }
        }
        table.insert_or_assign("definition", site.definition);
        table.insert_or_assign("enabled", site.enabled);
        sites.push_back(std::move(table));
    }
    if (sites.empty()) {
        root.erase("site");
    } else {
        root.insert_or_assign("site", std::move(sites));
    }
}

// The new text is the old document edited in place, so what this program does not read stays; a source keeps
// its table (and unknown keys) when one of the old ones has its name and url.
std::string sources_text(const Sources& sources, const SourcesRead& as_read) {
    toml::table root;
    if (!as_read.text.empty()) {
        try {
            root = toml::parse(as_read.text);
        } catch (const toml::parse_error&) {
            root = toml::table{};  // not reached: a file that does not parse is never rewritten
        }
    }
    if (root["builtin"].as_table() == nullptr) {
        root.insert_or_assign("builtin", toml::table{});
    }
    root["builtin"].as_table()->insert_or_assign("enabled", sources.builtin_enabled);
    write_torznab(root, sources, as_read);
    write_sites(root, sources, as_read);
    std::ostringstream out;
    out << root << '\n';
    return out.str();
}

// Creates the missing folders of `folder`, each with mode 0700; "" when they are there.
std::string make_folders(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> missing;
    for (auto at = folder; !at.empty() && at != at.root_path(); at = at.parent_path()) {
        struct stat info {};
        if (stat(at.c_str(), &info) == 0) {
            break;
        }
        missing.push_back(at);
    }
    for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
        if (mkdir(at->c_str(), 0700) != 0 && errno != EEXIST) {
            return "could not create " + at->string() + " (" + error_text(errno) + ")";
        }
    }
    return "";
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = write(fd, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            errno = wrote == 0 ? EIO : errno;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(wrote));
    }
    return true;
}

// The file a write replaces: `path`, or the file at the end of its chain of symbolic links, each relative link
// read against its own folder. Writing over the link itself would leave the file it points to stale.
struct WriteTarget {
    std::filesystem::path file;
    std::string problem;  // UTF-8, "" when `file` may be written
    bool refused = false;
};

WriteTarget write_target(const std::filesystem::path& path) {
    WriteTarget target{path, {}, false};
    const std::string name = path.filename().string();
    for (int links = 0;; ++links) {
        struct stat info {};
        if (lstat(target.file.c_str(), &info) != 0) {
            if (errno == ENOENT && links > 0) {
                target.refused = true;
                target.problem = name + " is a link to " + target.file.string() +
                                 ", which does not exist; the link is left as it is";
            } else if (errno != ENOENT) {
                target.problem = "could not write " + target.file.string() + " (" + error_text(errno) + ")";
            }
            return target;
        }
        if (!S_ISLNK(info.st_mode)) {
            return target;
        }
        if (links == max_links) {
            target.refused = true;
            target.problem = name + " is a link in a chain of more than " + std::to_string(max_links) +
                             " links; it is left as it is";
            return target;
        }
        std::error_code error;
        const std::filesystem::path next = std::filesystem::read_symlink(target.file, error);
        if (error) {
            target.problem = "could not read the link " + target.file.string() + " (" + error_text(error.value()) + ")";
            return target;
        }
        target.file = target.file.parent_path() / next;  // an absolute `next` replaces the whole path
    }
}

// Writes `text` to `file` through a temporary file in its own folder (so rename replaces it atomically),
// creating the folder when missing.
SourcesWriteOutcome replace_file(const std::filesystem::path& file, const std::string& text) {
    SourcesWriteOutcome outcome;
    const std::filesystem::path folder = file.parent_path();
    outcome.detail = make_folders(folder);
    if (!outcome.detail.empty()) {
        outcome.status = SourcesWriteStatus::failed;
        return outcome;
    }
    std::string temporary = (folder / (file.filename().string() + ".XXXXXX")).string();
    // mkostemp creates the file with mode 0600 already; the key never sits in a file others may read.
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        outcome.status = SourcesWriteStatus::failed;
        outcome.detail = "could not write in " + folder.string() + " (" + error_text(errno) + ")";
        return outcome;
    }
    int error = 0;
    if (fchmod(fd, 0600) != 0 || !write_all(fd, text) || fsync(fd) != 0) {
        error = errno;
    }
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && rename(temporary.c_str(), file.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        unlink(temporary.c_str());
        outcome.status = SourcesWriteStatus::failed;
        outcome.detail = "could not write " + file.string() + " (" + error_text(error) + ")";
    }
    return outcome;
}

}  // namespace

std::string source_name(std::string_view name, std::string_view url, std::string_view apikey) {
    std::string shown = without_secrets(name.empty() ? url : name);
    for (std::size_t at = apikey.empty() ? std::string::npos : shown.find(apikey); at != std::string::npos;
         at = shown.find(apikey, at + 3)) {
        shown.replace(at, apikey.size(), "***");
    }
    return shown;
}

std::optional<std::filesystem::path> sources_file_path() {
    const char* config_home = getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    if (config_home != nullptr && config_home[0] == '/') {
        base = config_home;
    } else {
        const char* home = getenv("HOME");
        if (home == nullptr || home[0] == '\0') {
            return std::nullopt;
        }
        base = std::filesystem::path(home) / ".config";
    }
    return base / "lunvek" / "sources.toml";
}

SourcesRead read_sources(const std::filesystem::path& path) {
    SourcesRead result;
    const std::string file = path.filename().string();
    std::string content;
    std::string error;
    switch (read_settings_file(path, content, error)) {
        case FileRead::absent:
            return result;
        case FileRead::failed:
            result.problem = file + ": " + error;
            result.may_rewrite = false;
            return result;
        case FileRead::read:
            break;
    }
    return parse_sources(content, file);
}

SourcesRead parse_sources(std::string_view text, const std::string& file_name) {
    SourcesRead result;
    Problems problems(file_name, result);
    toml::table root;
    try {
        root = toml::parse(text, file_name);
    } catch (const toml::parse_error& failure) {
        problems.add(failure.source(), failure.description());
        return result;
    }
    read_root(root, problems, result.sources);
    result.text = text;
    result.comments = holds_comment(text);
    return result;
}

SourcesWriteOutcome write_sources(const std::filesystem::path& path, const Sources& sources,
                                  const SourcesRead& as_read) {
    SourcesWriteOutcome outcome;
    const std::string file = path.filename().string();
    if (!as_read.may_rewrite) {
        outcome.status = SourcesWriteStatus::refused;
        outcome.detail = file + " was not read whole, so it is left as it is";
        return outcome;
    }
    const WriteTarget target = write_target(path);
    if (!target.problem.empty()) {
        outcome.status = target.refused ? SourcesWriteStatus::refused : SourcesWriteStatus::failed;
        outcome.detail = target.problem;
        return outcome;
    }
    // Read again: what another writer put in the file since as_read is merged with, never written over.
    std::string now;
    std::string error;
    if (read_settings_file(target.file, now, error) == FileRead::failed) {
        outcome.status = SourcesWriteStatus::failed;
        outcome.detail = file + " " + error;
        return outcome;
    }
    Sources merged = sources;
    SourcesRead theirs;
    const SourcesRead* document = &as_read;
    if (now != as_read.text) {
        theirs = parse_sources(now, file);
        const SourcesMerge merge = merge_sources(as_read.sources, sources, theirs.sources);
        std::string why;
        if (!theirs.may_rewrite) {
            why = "no longer reads whole (" + theirs.problem + ")";
        } else if (theirs.comments && !as_read.comments) {
            why = "now holds comments, which saving would drop";
        } else if (!merge.merged) {
            why = merge.conflict;
        }
        if (!why.empty()) {
            outcome.status = SourcesWriteStatus::refused;
            outcome.detail = file + " was changed since it was read, and " + why + "; it is left as it is";
            return outcome;
        }
        merged = *merge.merged;
        document = &theirs;
    }
    return replace_file(target.file, sources_text(merged, *document));
}

}  // namespace lunvek
