// The built-in site as a source: its result pages read with the two expressions, the first page first, then
// the numbered pages, a few of them in flight at once.
#pragma once

#include <chrono>
#include <string>

#include "search/source.h"

namespace lunvek {

// The built-in site as the source column names it. UTF-8.
inline constexpr char builtin_source_name[] = "内置站点";

inline constexpr int pages_in_flight = 4;
inline constexpr std::chrono::seconds longest_polite_wait{10};
inline constexpr std::chrono::seconds default_polite_wait{2};

class BuiltinSource final : public Source {
  public:
    // `base` is the site's scheme and host without a trailing slash. `alone`: the site is the search's only
    // source, and a first page without a page count ends the search as the program always ended it, with a
    // count of 0 rows; among other sources that page is a layout the search could not read, and named so.
    BuiltinSource(std::string base, bool alone) : base_(std::move(base)), alone_(alone) {}

    [[nodiscard]] const std::string& name() const override { return name_; }

    // Fetches the first page, then up to its page count of numbered pages, and hands over exactly the rows
    // that asking one page at a time would: rows in page order, the keyword read again before each numbered
    // page's turn, one row at a time. Up to `pages_in_flight` numbered pages are asked for ahead; a page asked with a
    // keyword that is no longer the box's when its turn comes is dropped unread and asked again with the new one. A
    // page answered 429 or 503 is asked once more after the wait the answer names (at most
    // `longest_polite_wait`, `default_polite_wait` when it names none), and from then on pages are asked one
    // at a time. A first page that found nothing ends none_found with its echo; one that came back empty (no
    // answer at all) ends unreachable, after results_coming() all the same, as the list is cleared then.
    SourceOutcome search(const Text& keyword, SourceFeed& feed) override;

  private:
    std::string base_;
    bool alone_;
    std::string name_ = builtin_source_name;
};

}  // namespace lunvek
