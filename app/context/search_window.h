// The main window as a search sees it. The window implements it; every member runs on the window thread,
// reached from the search's threads through AppContext's dispatcher (post_to_window).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/display/utf8.h"
#include "search/builtin_page.h"
#include "search/download_link.h"
#include "search/source.h"

namespace lunvek {

// What a click asked of a row whose magnet had to be fetched first: to open it, or to copy it.
enum class LinkUse { open, copy };

class SearchWindow {
  public:
    // The keyword box's text.
    [[nodiscard]] virtual Utf8 keyword() const = 0;
    // The status label's text and colour (an rgb() value); its tooltip goes.
    virtual void show_status(const Utf8& text, int colour) = 0;
    // A search of `source_count` sources has something to show: the list empties, and shows a source column
    // when there is more than one.
    virtual void start_listing(int source_count) = 0;
    // One page of one source's rows, each at the end of the list and numbered by its place there; a seeders
    // column appears with the first row that has them. `source_names` are the search's sources in the order
    // SourceRow::source counts them.
    virtual void append_results(const std::vector<SourceRow>& rows, const std::vector<Utf8>& source_names) = 0;
    // The status label's tooltip, after show_status: the sources that failed, each with its word.
    virtual void show_status_details(const Utf8& details) = 0;
    // A message box that leaves the window usable; `closed` runs when the user closed it.
    virtual void show_message(const Utf8& text, const Utf8& caption, std::function<void()> closed) = 0;
    // A row's download link (UTF-8) was fetched for a click: `result` holds the magnet it gave or why none.
    virtual void show_link_magnet(const std::string& link, const LinkMagnet& result, LinkUse use) = 0;

  protected:
    ~SearchWindow() = default;
};

}  // namespace lunvek
