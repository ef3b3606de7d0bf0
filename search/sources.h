// The user's search sources: which of the built-in site and the Torznab indexers a search asks, kept in
// sources.toml. Plain data and file access only, on any thread; reading never writes the file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lunvek {

struct TorznabSourceConfig {
    std::string name;    // UTF-8, shown in the window: source_name of what the file wrote
    std::string url;     // as written, with or without its final "api"
    std::string apikey;  // "" sends none
    bool enabled = true;

    bool operator==(const TorznabSourceConfig&) const = default;
};

// A site read through a definition file: [[site]] definition = "STEM" names STEM.toml in the user's sites
// folder or among the shipped ones.
struct SiteSourceConfig {
    std::string definition;
    bool enabled = true;

    bool operator==(const SiteSourceConfig&) const = default;
};

struct Sources {
    bool builtin_enabled = true;
    std::vector<TorznabSourceConfig> torznab;
    std::vector<SiteSourceConfig> sites;  // after the indexers in a search
};

struct SourcesRead {
    Sources sources;
    // UTF-8, "" when none: the problem nearest the top of the file, as "sources.toml line 7: a [[torznab]]
    // source needs a url". Others are not reported; the sources that could be read are kept all the same.
    std::string problem;
    // False when a file is there and was read with a problem (could not be opened, does not parse, a source or
    // a value left out): writing would lose what the user wrote, so write_sources refuses.
    bool may_rewrite = true;
    // The file's text as read, "" without a file: write_sources edits it in place, so keys this program does
    // not know are kept.
    std::string text;
    // The file holds comments. They cannot be kept: writing the file anew drops them.
    bool comments = false;
};

// The name a Torznab source is shown, traced and saved under: `name`, or its url when it has none; either way
// without an address's credentials or key parameters (without_secrets) and with `apikey` written as "***", so
// no name ever carries what the address and key keep for the indexer.
std::string source_name(std::string_view name, std::string_view url, std::string_view apikey);

// $XDG_CONFIG_HOME/lunvek/sources.toml, or ~/.config/lunvek/sources.toml when XDG_CONFIG_HOME is unset, empty
// or relative; none when HOME is needed and unset or empty.
std::optional<std::filesystem::path> sources_file_path();

// No file: the built-in site alone and no problem. A file that cannot be opened or does not parse: the built-in
// site alone and one problem. A source without a url or with a value of the wrong type is left out, with a
// problem; unknown keys are ignored.
SourcesRead read_sources(const std::filesystem::path& path);

// The text of a sources file, read as read_sources reads the file it found; `file_name` begins each problem.
SourcesRead parse_sources(std::string_view text, const std::string& file_name);

enum class SourcesWriteStatus { written, refused, failed };

struct SourcesWriteOutcome {
    SourcesWriteStatus status = SourcesWriteStatus::written;
    std::string detail;  // UTF-8, "" when written: why the file was left as it was
};

// Writes `sources` to `path` with mode 0600 (it holds API keys), creating its missing folders with mode 0700,
// through a temporary file in the same folder renamed over the old one, so a reader sees the old file or the
// new one, never a part. A `path` that is a symbolic link is followed to the file at the end of its chain,
// which is replaced in its own folder; the link stays (a link to nothing is refused). `as_read` is what
// read_sources gave for the same path before the user's edits: when its may_rewrite is false the file is left
// alone (refused). The file is read again first: when another writer changed it since, the edits are merged
// into what it holds now (merge_sources), and when they cannot be, or it no longer reads whole, or it gained
// comments, it is left alone (refused). The keys of the old file that this program does not know are kept: at
// the top, in [builtin], in each [[torznab]] source still there with the same name and url, and in each
// [[site]] still there with the same definition. Its comments and layout are not.
[[nodiscard]] SourcesWriteOutcome write_sources(const std::filesystem::path& path, const Sources& sources,
                                                const SourcesRead& as_read);

}  // namespace lunvek
