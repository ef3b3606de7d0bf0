// The main window as a search sees it. The window implements it; every member runs on the window thread,
// reached from the search's threads through AppContext's dispatcher (post_to_window).
#pragma once

#include <functional>

#include "app/widgets/utf8.h"
#include "search/search_page.h"

namespace lunvek {

class SearchWindow {
  public:
    // The keyword box's text.
    [[nodiscard]] virtual Utf8 keyword() const = 0;
    // The rows of an earlier search go.
    virtual void clear_results() = 0;
    // One row at the end of the list, numbered by its place there: two searches running at once share the list.
    virtual void append_result(const ResultRow& row) = 0;
    // The status label's text and colour (an rgb() value).
    virtual void show_status(const Utf8& text, int colour) = 0;
    // A message box that leaves the window usable; `closed` runs when the user closed it.
    virtual void show_message(const Utf8& text, const Utf8& caption, std::function<void()> closed) = 0;

  protected:
    ~SearchWindow() = default;
};

}  // namespace lunvek
