// A site described by a definition file: where its result pages are, how they are read, as plain data read
// from TOML. Reading a definition compiles its expressions once; a definition is then shared read-only by
// every search that asks the site, on any thread.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lunvek {

namespace regex_detail {
class CompiledPattern;
}

inline constexpr int site_definition_version = 1;

// One expression of a definition, compiled as the built-in reader compiles its own (case ignored, multiline).
struct DefinitionPattern {
    std::string text;  // UTF-8, as written
    std::shared_ptr<const regex_detail::CompiledPattern> compiled;

    [[nodiscard]] bool given() const { return compiled != nullptr; }
};

// One field of a result: an expression whose first group is the value, then the filters in this order:
// html_unescape, the replacements in the order written, trim, date_format.
struct FieldRule {
    DefinitionPattern pattern;
    bool html_unescape = false;
    bool trim = false;
    // Literal text, UTF-8, ASCII letters matched in either case (as the expressions match); "{base_url}" in
    // either side stands for the definition's base_url.
    std::vector<std::pair<std::string, std::string>> replace;
    std::string date_format;  // strftime form the site writes dates in; "" leaves the date as found

    [[nodiscard]] bool given() const { return pattern.given(); }
};

enum class ResultMode {
    row,  // `row` matches one result; every field is matched inside that match
    zip,  // every field is matched over the whole page; the n-th matches of the fields are the n-th result
};

struct SiteDefinition {
    std::string file;  // the path it was read from, for messages and the trace
    std::string name;  // UTF-8, shown as the source's name
    std::string base_url;
    std::string encoding;    // an ICU converter name: pages are decoded with it, keywords encoded with it
    std::string user_agent;  // "" sends the program's own
    std::optional<int> request_delay_ms;
    std::string search_path;  // "/search?q={keyword}&p={page}"
    int first_page = 1;       // the number {page} stands for on the first page: 0 or 1
    int max_pages = 20;       // 1 to 20

    DefinitionPattern page_count;  // first group: the number of pages
    DefinitionPattern next_page;   // matches while there is a next page
    DefinitionPattern no_results;  // matches on a first page that found nothing

    ResultMode mode = ResultMode::row;
    DefinitionPattern row;  // row mode only

    FieldRule name_field;
    FieldRule magnet;
    FieldRule infohash;
    FieldRule size;
    FieldRule date;
    FieldRule files;
    FieldRule seeders;
};

struct DefinitionRead {
    std::shared_ptr<const SiteDefinition> definition;  // null when the file cannot be used
    // UTF-8, "" when none: "demo.toml line 7: unknown key 'nmae'"; an expression that does not compile names
    // its key and the character where it fails.
    std::string problem;
};

// A definition's text as read_site_definition reads its file; `file_name` begins every problem.
DefinitionRead parse_site_definition(std::string_view text, const std::string& file_name);

// The file at `path`; a file that cannot be read, is not TOML or breaks a rule is refused with one problem.
DefinitionRead read_site_definition(const std::filesystem::path& path);

// The folders definitions are looked for in, the user's first: $XDG_CONFIG_HOME/lunvek/sites (or
// ~/.config/lunvek/sites), then `shipped`.
std::vector<std::filesystem::path> site_definition_folders(const std::vector<std::filesystem::path>& shipped);

// "STEM.toml" in the first of `folders` that holds it: a user's file wins over a shipped one of that name.
std::optional<std::filesystem::path> find_site_definition(std::string_view stem,
                                                          const std::vector<std::filesystem::path>& folders);

}  // namespace lunvek
