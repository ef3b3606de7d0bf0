// Fetching one definition's site for one keyword: its pages in order, each page's rows handed on as soon as
// it is read, and one outcome for the whole source. Runs on the calling thread (a search worker).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "search/definition_page.h"
#include "search/site_definition.h"
#include "search/source.h"

namespace lunvek {

enum class DefinitionStatus {
    ok,              // rows found, or the site said it found nothing
    unreachable,     // no HTTP response to the first page
    http_error,      // the first page answered with a status outside 2xx
    empty_page,      // the first page answered 2xx with no body at all
    layout_changed,  // a first page whose body matches neither no_results nor a result with a name or a magnet
    // an expression stopped at the engine's work limit before the first page gave a result
    stopped_by_limit,
};

struct DefinitionOutcome {
    DefinitionStatus status = DefinitionStatus::ok;
    int http_status = 0;  // the first page's status; 0 without an answer
    bool no_results = false;
    int rows = 0;
    int pages = 0;  // pages read
    std::string first_address;

    // The short UTF-8 word the user sees for a failed source: "unreachable", "HTTP 503", "the site sent an
    // empty page", "the pages of NAME no longer match its definition", "an expression of NAME stopped at the
    // engine's work limit".
    [[nodiscard]] std::string word(const SiteDefinition& definition) const;
};

// Receives the rows of one page, in page order; false stops the fetch (nobody is listening any more).
using DefinitionPageRows = std::function<bool(const std::vector<DefinitionRow>& rows)>;

// `keyword` is UTF-8. Pages from the first while the definition's paging says there are more, at most
// max_pages. With request_delay_ms the pages are asked one at a time with that pause between them; without
// it, once the first page has told the page count, up to four later pages are in flight at once. A later page
// that fails ends the fetch with that failure and the rows already handed on. `listening`, when given, is
// asked while answers are awaited: false ends the fetch at once.
DefinitionOutcome fetch_definition(const SiteDefinition& definition, const std::string& keyword,
                                   const DefinitionPageRows& on_rows, const std::function<bool()>& listening = {});

// A site read through its definition as one source of a search, asked with the keyword as the user typed it.
class DefinitionSource final : public Source {
  public:
    explicit DefinitionSource(std::shared_ptr<const SiteDefinition> definition) : definition_(std::move(definition)) {}

    [[nodiscard]] const std::string& name() const override { return definition_->name; }
    SourceOutcome search(const Text& keyword, SourceFeed& feed) override;

  private:
    std::shared_ptr<const SiteDefinition> definition_;
};

}  // namespace lunvek
