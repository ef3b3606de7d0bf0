// The main window as the start-up workers (hot searches, version check) see it. The window implements it;
// every member runs on the window thread, reached through AppContext's dispatcher (post_to_window).
#pragma once

#include <functional>

#include "app/display/utf8.h"

namespace lunvek {

class StartupWindow {
  public:
    // The hot-search label's text.
    virtual void show_hot_searches(const Utf8& text) = 0;
    // The keyword box's text.
    virtual void set_keyword(const Utf8& keyword) = 0;
    // A message box that leaves the window usable; `closed` runs when the user closed it.
    virtual void show_message(const Utf8& text, const Utf8& caption, std::function<void()> closed) = 0;

  protected:
    ~StartupWindow() = default;
};

}  // namespace lunvek
