// A site definition's reader on arbitrary text, then the definition it accepted run over that same text as a
// page: expressions written by anyone, over any page, end within the engine's work limits and give UTF-8 rows.
// A definition is used whole or refused with one problem naming the file. toml++ is Debian's shared library,
// not instrumented.
#include <algorithm>

#include "fuzz_support.h"
#include "search/definition_page.h"
#include "search/site_definition.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string file = "site.toml";
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const lunvek::DefinitionRead read = lunvek::parse_site_definition(text, file);

    FUZZ_CHECK((read.definition == nullptr) != read.problem.empty());
    FUZZ_CHECK(lunvek::fuzz::is_utf8(read.problem));
    if (!read.definition) {
        FUZZ_CHECK(read.problem.starts_with(file + ": ") || read.problem.starts_with(file + " line "));
        return 0;
    }
    const lunvek::SiteDefinition& definition = *read.definition;
    FUZZ_CHECK(definition.name_field.given() && (definition.magnet.given() || definition.infohash.given()));
    FUZZ_CHECK(definition.max_pages >= 1 && definition.max_pages <= 20);
    FUZZ_CHECK(!(definition.page_count.given() && definition.next_page.given()));

    const std::string address = lunvek::definition_address(definition, text.substr(0, 64), 3);
    FUZZ_CHECK(address.starts_with(definition.base_url + "/"));
    FUZZ_CHECK(std::none_of(address.begin(), address.end(),
                            [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7F; }));

    for (const bool first : {true, false}) {
        const lunvek::DefinitionPage page =
            lunvek::read_definition_page(definition, lunvek::definition_page_text(definition, text), first);
        FUZZ_CHECK(!page.no_results || (first && page.rows.empty()));
        FUZZ_CHECK(!page.page_count || (*page.page_count >= 1 && *page.page_count <= definition.max_pages));
        for (const lunvek::DefinitionRow& row : page.rows) {
            for (const std::string* field : {&row.name, &row.date, &row.size, &row.files, &row.magnet}) {
                FUZZ_CHECK(lunvek::fuzz::is_utf8(*field));
            }
            FUZZ_CHECK(!row.seeders || *row.seeders >= 0);
        }
    }
    return 0;
}
