// Reading a site definition with toml++. Every key is known or refused: a misspelt key must not quietly turn a
// field off, so the loader is strict where the sources file is lenient.
#include "search/site_definition.h"

#include <toml++/toml.h>

#include <algorithm>
#include <array>

#include "regex/compiled_pattern.h"
#include "search/settings_file.h"
#include "search/sources.h"
#include "text/encoding.h"

namespace lunvek {

namespace {

// The first problem found ends the reading: a definition is used whole or not at all.
struct Refused {
    toml::source_position where;
    std::string what;
};

// Never returns, so read_text, read_flag and the other helpers can end on a call to refuse without
// a return statement.
[[noreturn]] void refuse(const toml::node& node, std::string what) {
    throw Refused{node.source().begin, std::move(what)};
}

std::string in_quotes(std::string_view key) {
    return "'" + std::string(key) + "'";
}

// Keys of `table` that are not `known`, all named at once so that one run of the checker shows every typo.
void refuse_unknown_keys(const toml::table& table, const std::vector<std::string_view>& known,
                         const std::string& where) {
    // Unknown keys are collected in table order, while the problem is placed on the one that
    // starts on the earliest line. For example, keys 'nmae' and 'sise' give "unknown keys 'nmae',
    // 'sise'" followed by `where`.
    std::string unknown;
    const toml::node* first = nullptr;
    for (const auto& [key, node] : table) {
        if (std::find(known.begin(), known.end(), key.str()) == known.end()) {
            unknown += (unknown.empty() ? "" : ", ") + in_quotes(key.str());
            if (first == nullptr || node.source().begin.line < first->source().begin.line) {
                first = &node;
            }
        }
    }
    if (first != nullptr) {
        // With no comma in the list only one key was unknown, so the singular is used.
        refuse(*first, (unknown.find(',') == std::string::npos ? "unknown key " : "unknown keys ") + unknown + where);
    }
}

// An address part goes on the request line as written: a space or a control character there would break it.
void refuse_unsendable(const toml::node& node, std::string_view key, std::string_view text) {
    // Every byte up to and including the space, and DEL, is refused; bytes from 0x80 up, such as
    // UTF-8 text, pass.
    if (std::any_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7F; })) {
        refuse(node, std::string(key) + " must not hold spaces or control characters (write a space as %20)");
    }
}

// The host of "scheme://[user@]host[:port][/...]": what is left of the authority without the user and the port.
// Without one every address would lose its host: "https:///" + "/s?q=x" asks no site.
std::string_view url_host_part(std::string_view url) {
    const std::size_t start = url.find("://");
    if (start == std::string_view::npos) {
        return {};
    }
    std::string_view authority = url.substr(start + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // The last '@' is taken, so a user part that holds '@' itself is still removed whole.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        // An opening bracket without its closing one gives an empty host, which read_base_url
        // refuses.
        return close == std::string_view::npos ? std::string_view() : authority.substr(1, close - 1);
    }
    return authority.substr(0, authority.find(':'));
}

std::string read_text(const toml::node& node, std::string_view key) {
    if (const auto* text = node.as_string()) {
        return text->get();
    }
    refuse(node, std::string(key) + " must be text in quotes");
}

int read_number(const toml::node& node, std::string_view key, int low, int high) {
    const auto* number = node.as_integer();
    // The range is inclusive. A value that is not a whole number, such as 1.5 or "3", gets the
    // same message as one out of range.
    if (number == nullptr || number->get() < low || number->get() > high) {
        refuse(node, std::string(key) + " must be a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high));
    }
    return static_cast<int>(number->get());
}

bool read_flag(const toml::node& node, std::string_view key) {
    if (const auto* flag = node.as_boolean()) {
        return flag->get();
    }
    refuse(node, std::string(key) + " must be true or false");
}

DefinitionPattern read_pattern(const toml::node& node, const std::string& key) {
    DefinitionPattern pattern;
    pattern.text = read_text(node, key);
    // The pattern engine works on UTF-16. Text that cannot be decoded comes out empty here, so it
    // is refused with the empty-expression message.
    const std::u16string units = decode_named("UTF-8", pattern.text).value_or(std::u16string());
    if (units.empty()) {
        refuse(node, key + " must not be empty");
    }
    // Compiled as the built-in reader compiles its own two: case ignored, multiline.
    pattern.compiled = regex_detail::compile_pattern(units, true, true);
    if (pattern.compiled == nullptr) {
        const auto problem = regex_detail::pattern_problem(units, true, true);
        std::string what = key + " is not a valid expression";
        if (problem && problem->offset != regex_detail::PatternProblem::unknown) {
            // Characters as the writer counts them: a character beyond U+FFFF is two units but one character.
            const std::u16string_view before = std::u16string_view(units).substr(0, problem->offset);
            // The engine's offset counts UTF-16 units, and every low surrogate before it stands
            // for a character that took two units. For example, with "😀)" and a problem at unit
            // offset 2, `before` holds 2 units and 1 low surrogate, so 2 − 1 + 1 places it at
            // character 2, the ')'.
            const auto trailing = std::count_if(before.begin(), before.end(),
                                                [](char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; });
            const std::size_t character = before.size() - static_cast<std::size_t>(trailing) + 1;
            what += " (at character " + std::to_string(character) + ": " + problem->message + ")";
        } else if (problem) {
            what += " (" + problem->message + ")";
        }
        refuse(node, what);
    }
    // Only the fields.* expressions must capture their value; row, no_results and next_page may
    // match without a group, and page_count checks its own group in read_paging.
    if (regex_detail::group_count(*pattern.compiled) < 1 && key.rfind("fields.", 0) == 0) {
        refuse(node, key + " needs a group ( ) around the value");
    }
    return pattern;
}

std::pair<std::string, std::string> read_pair(const toml::node& node, const std::string& key) {
    const auto* pair = node.as_array();
    // Both elements must be text; a pair with a number in it is refused as a whole.
    if (pair == nullptr || pair->size() != 2 || !(*pair)[0].is_string() || !(*pair)[1].is_string()) {
        refuse(node, key + " must be ['from', 'to'] or a list of them");
    }
    return {(*pair)[0].as_string()->get(), (*pair)[1].as_string()->get()};
}

FieldRule read_field(const toml::node& node, std::string_view field) {
    const std::string where = "fields." + std::string(field);
    const auto* table = node.as_table();
    if (table == nullptr) {
        refuse(node, where + " must be a [" + where + "] section");
    }
    refuse_unknown_keys(*table, {"expression", "html_unescape", "trim", "replace", "date_format"},
                        " in [" + where + "]");
    FieldRule rule;
    const toml::node* expression = table->get("expression");
    if (expression == nullptr) {
        refuse(node, "[" + where + "] needs an expression");
    }
    rule.pattern = read_pattern(*expression, where + ".expression");
    if (const auto* flag = table->get("html_unescape")) {
        rule.html_unescape = read_flag(*flag, "html_unescape");
    }
    if (const auto* flag = table->get("trim")) {
        rule.trim = read_flag(*flag, "trim");
    }
    if (const auto* replace = table->get("replace")) {
        const auto* list = replace->as_array();
        const std::string key = where + ".replace";
        // A list whose first element is text is taken as one pair, ['a', 'b']; any other list as a
        // list of pairs. An empty list therefore adds no replacement.
        if (list != nullptr && !list->empty() && (*list)[0].is_string()) {
            rule.replace.push_back(read_pair(*replace, key));
        } else if (list != nullptr) {
            for (const auto& pair : *list) {
                rule.replace.push_back(read_pair(pair, key));
            }
        } else {
            refuse(*replace, key + " must be ['from', 'to'] or a list of them");
        }
        // Every pair is checked after all of them were read, and a problem is placed on the
        // replace key itself.
        for (const auto& [from, to] : rule.replace) {
            if (from.empty()) {
                refuse(*replace, key + " cannot replace empty text");
            }
        }
    }
    if (const auto* format = table->get("date_format")) {
        rule.date_format = read_text(*format, "date_format");
        // The only check on the format is that it holds at least one '%'.
        if (rule.date_format.find('%') == std::string::npos) {
            refuse(*format, "date_format must hold a %-field such as %Y");
        }
    }
    return rule;
}

// {keyword} once, {page} when there are pages, nothing else in braces: a misspelt placeholder would send it
// to the site as it is.
void check_search_path(const toml::node& node, const std::string& path, bool paged) {
    // The placeholder checks come before the scan of the braces, so a path without {keyword}
    // reports that first.
    if (path.empty() || path[0] != '/') {
        refuse(node, "search_path must begin with /");
    }
    if (path.find("{keyword}") == std::string::npos) {
        refuse(node, "search_path must hold {keyword}");
    }
    if (paged && path.find("{page}") == std::string::npos) {
        refuse(node, "search_path must hold {page} when the site has more than one page");
    }
    // Each '{' is matched with the next '}'. For example, "/s?q={keyword}&p={pg}" is refused for
    // "{pg}", and a '{' that is never closed is named as "{" alone.
    for (std::size_t open = path.find('{'); open != std::string::npos; open = path.find('{', open + 1)) {
        const std::size_t close = path.find('}', open);
        const std::string_view name =
            std::string_view(path).substr(open, close == std::string::npos ? 1 : close - open + 1);
        if (name != "{keyword}" && name != "{page}") {
            refuse(node, "search_path holds " + std::string(name) + "; only {keyword} and {page} are filled in");
        }
    }
}

constexpr std::array<std::string_view, 7> field_names = {"name", "magnet", "infohash", "size",
                                                         "date", "files",  "seeders"};

FieldRule& field_of(SiteDefinition& definition, std::string_view name) {
    if (name == "name") {
        return definition.name_field;
    }
    if (name == "magnet") {
        return definition.magnet;
    }
    if (name == "infohash") {
        return definition.infohash;
    }
    if (name == "size") {
        return definition.size;
    }
    if (name == "date") {
        return definition.date;
    }
    if (name == "files") {
        return definition.files;
    }
    // Only names that passed refuse_unknown_keys with field_names reach here, so the one left
    // after the six tests is seeders.
    return definition.seeders;
}

const toml::node& required(const toml::table& root, std::string_view key) {
    const toml::node* node = root.get(key);
    if (node == nullptr) {
        // A missing key has no node to point at, so the problem carries no line.
        throw Refused{{}, "needs " + std::string(key)};
    }
    return *node;
}

// The name as the list and the status show it: on one line.
void read_name(const toml::table& root, SiteDefinition& definition) {
    definition.name = read_text(required(root, "name"), "name");
    if (definition.name.empty()) {
        // required has just found "name", so get cannot return null here.
        refuse(*root.get("name"), "name must not be empty");
    }
    // Tabs, newlines and other control bytes become spaces, so the name stays on one line. `c >=
    // 0` keeps the bytes of a multibyte UTF-8 character untouched where char is signed.
    std::replace_if(
        definition.name.begin(), definition.name.end(), [](char c) { return c >= 0 && c < ' '; }, ' ');
}

void read_base_url(const toml::table& root, SiteDefinition& definition) {
    const toml::node& base = required(root, "base_url");
    definition.base_url = read_text(base, "base_url");
    // The scheme is checked first, then the characters and then the host, and that order decides
    // which problem a bad base_url reports.
    if (definition.base_url.rfind("http://", 0) != 0 && definition.base_url.rfind("https://", 0) != 0) {
        refuse(base, "base_url must begin with http:// or https://");
    }
    refuse_unsendable(base, "base_url", definition.base_url);
    if (url_host_part(definition.base_url).empty()) {
        refuse(base, "base_url needs a host (http://HOST or https://HOST)");
    }
    while (!definition.base_url.empty() && definition.base_url.back() == '/') {
        definition.base_url.pop_back();
    }
}

void read_encoding(const toml::table& root, SiteDefinition& definition) {
    const toml::node& encoding = required(root, "encoding");
    definition.encoding = read_text(encoding, "encoding");
    if (!encoding_known(definition.encoding)) {
        refuse(encoding, "unknown encoding " + in_quotes(definition.encoding));
    }
}

// How politely the site is asked: the agent named and the pause between requests.
void read_politeness(const toml::table& root, SiteDefinition& definition) {
    if (const auto* agent = root.get("user_agent")) {
        definition.user_agent = read_text(*agent, "user_agent");
        // A CR or LF in the agent would end its header line early.
        if (definition.user_agent.find_first_of("\r\n") != std::string::npos) {
            refuse(*agent, "user_agent must be one line");
        }
    }
    if (const auto* delay = root.get("request_delay_ms")) {
        definition.request_delay_ms = read_number(*delay, "request_delay_ms", 0, 60000);
    }
}

// The first page's number, how many pages at most, and one way to tell that there are more: a page count or a
// next-page link.
void read_paging(const toml::table& root, SiteDefinition& definition) {
    if (const auto* first = root.get("first_page")) {
        // The first page is numbered 0 or 1, and max_pages is 20 unless given from 1 to 20.
        definition.first_page = read_number(*first, "first_page", 0, 1);
    }
    if (const auto* pages = root.get("max_pages")) {
        definition.max_pages = read_number(*pages, "max_pages", 1, 20);
    } else {
        definition.max_pages = 20;
    }
    if (const auto* count = root.get("page_count")) {
        definition.page_count = read_pattern(*count, "page_count");
        // read_pattern only requires a group for fields.* keys, so page_count checks its own here
        // with a message about the number.
        if (regex_detail::group_count(*definition.page_count.compiled) < 1) {
            refuse(*count, "page_count needs a group ( ) around the number of pages");
        }
    }
    if (const auto* next = root.get("next_page")) {
        if (definition.page_count.given()) {
            // page_count is read first, so when both are given the problem points at next_page.
            refuse(*next, "page_count and next_page cannot both be given: keep one way of paging");
        }
        definition.next_page = read_pattern(*next, "next_page");
    }
}

void read_mode(const toml::table& root, SiteDefinition& definition) {
    const toml::node& mode = required(root, "mode");
    const std::string mode_name = read_text(mode, "mode");
    if (mode_name == "row") {
        definition.mode = ResultMode::row;
        definition.row = read_pattern(required(root, "row"), "row");
    } else if (mode_name == "zip") {
        definition.mode = ResultMode::zip;
        if (const auto* row = root.get("row")) {
            refuse(*row, "row is for mode = \"row\"; in mode \"zip\" every field is matched over the page");
        }
    } else {
        refuse(mode, "mode must be \"row\" or \"zip\"");
    }
}

void read_fields(const toml::table& root, SiteDefinition& definition) {
    const toml::node& fields_node = required(root, "fields");
    const auto* fields = fields_node.as_table();
    if (fields == nullptr) {
        refuse(fields_node, "fields must be [fields.NAME] sections");
    }
    refuse_unknown_keys(*fields, {field_names.begin(), field_names.end()},
                        " in fields (known: name, magnet, "
                        "infohash, size, date, files, seeders)");
    for (const auto& [key, node] : *fields) {
        field_of(definition, key.str()) = read_field(node, key.str());
    }
    if (!definition.name_field.given()) {
        refuse(fields_node, "needs [fields.name]");
    }
    if (!definition.magnet.given() && !definition.infohash.given()) {
        refuse(fields_node, "needs [fields.magnet] or [fields.infohash]");
    }
}

// The keys are read in a fixed order: of several problems in a file, the one told is always the same.
SiteDefinition read_definition(const toml::table& root) {
    // Unknown top-level keys are refused before anything else is read, with no suffix after the
    // names.
    refuse_unknown_keys(root,
                        {"version", "name", "base_url", "encoding", "user_agent", "request_delay_ms", "search_path",
                         "first_page", "max_pages", "page_count", "next_page", "no_results", "mode", "row", "fields"},
                        "");
    SiteDefinition definition;
    const toml::node& version = required(root, "version");
    // value<std::int64_t>() gives an empty optional for a value that is not an integer, which
    // compares unequal and is refused like a wrong number.
    if (version.value<std::int64_t>() != site_definition_version) {
        refuse(version, "version must be 1 (this Lunvek reads definitions of version 1)");
    }
    read_name(root, definition);
    read_base_url(root, definition);
    read_encoding(root, definition);
    read_politeness(root, definition);
    read_paging(root, definition);
    // Computed after read_paging, because check_search_path needs it to decide whether {page} is
    // required.
    const bool paged = definition.page_count.given() || definition.next_page.given();
    const toml::node& path = required(root, "search_path");
    definition.search_path = read_text(path, "search_path");
    check_search_path(path, definition.search_path, paged);
    // The placeholder checks run before the character check, so a path that lacks {keyword} and
    // holds a space reports the missing placeholder.
    refuse_unsendable(path, "search_path", definition.search_path);

    if (const auto* none = root.get("no_results")) {
        definition.no_results = read_pattern(*none, "no_results");
    } else {
        // Without it, a search that found nothing cannot be told from a site whose pages changed.
        throw Refused{{}, "needs no_results: an expression that matches a page that found nothing"};
    }
    read_mode(root, definition);
    read_fields(root, definition);
    return definition;
}

// The user's own definitions sit in "sites" beside the sources file; there is no such folder when
// sources_file_path gives none.
std::optional<std::filesystem::path> user_sites_folder() {
    const std::optional<std::filesystem::path> sources = sources_file_path();
    if (!sources) {
        return std::nullopt;
    }
    return sources->parent_path() / "sites";
}

}  // namespace

DefinitionRead parse_site_definition(std::string_view text, const std::string& file_name) {
    DefinitionRead read;
    try {
        toml::table root = toml::parse(text, file_name);
        // read_definition either returns a whole definition or throws, so a refused file leaves
        // `read.definition` null with only `problem` set.
        auto definition = std::make_shared<SiteDefinition>(read_definition(root));
        definition->file = file_name;
        read.definition = std::move(definition);
    } catch (const toml::parse_error& failure) {
        // A TOML syntax error carries its own position, so the line is always given.
        read.problem = file_name + " line " + std::to_string(failure.source().begin.line) + ": " +
                       std::string(failure.description());
    } catch (const Refused& refused) {
        read.problem = file_name;
        if (refused.where.line > 0) {
            read.problem += " line " + std::to_string(refused.where.line);
        }
        read.problem += ": " + refused.what;
    }
    return read;
}

DefinitionRead read_site_definition(const std::filesystem::path& path) {
    std::string content;
    std::string error;
    switch (read_settings_file(path, content, error)) {
        case FileRead::absent:
            return {nullptr, path.string() + ": no such file"};
        case FileRead::failed:
            return {nullptr, path.string() + ": " + error};
        case FileRead::read:
            break;
    }
    // The file's path, as text, becomes the name used in every problem and is kept as the
    // definition's file.
    return parse_site_definition(content, path.string());
}

std::vector<std::filesystem::path> site_definition_folders(const std::vector<std::filesystem::path>& shipped) {
    std::vector<std::filesystem::path> folders;
    // The user's folder comes first, so find_site_definition finds a user's file before a shipped
    // file with the same stem.
    if (const auto user = user_sites_folder()) {
        folders.push_back(*user);
    }
    folders.insert(folders.end(), shipped.begin(), shipped.end());
    return folders;
}

std::optional<std::filesystem::path> find_site_definition(std::string_view stem,
                                                          const std::vector<std::filesystem::path>& folders) {
    // A stem is a file name, never a path: "../x" or "/etc/x" must not reach outside the folders.
    if (stem.empty() || stem.find('/') != std::string_view::npos || stem == "." || stem == "..") {
        return std::nullopt;
    }
    for (const std::filesystem::path& folder : folders) {
        std::filesystem::path candidate = folder / (std::string(stem) + ".toml");
        std::error_code error;
        // The error_code form returns false when the file cannot be checked, such as a denied
        // folder, and the search goes on to the next folder.
        if (std::filesystem::is_regular_file(candidate, error)) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace lunvek
