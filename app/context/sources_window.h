// The Sources dialog as a source check sees it. The dialog implements it; every member runs on the window
// thread, reached from the check's thread through AppContext's dispatcher (post_to_window).
#pragma once

#include "app/display/utf8.h"

namespace lunvek {

class SourcesWindow {
  public:
    // What check number `check_id` found. A result for an earlier check than the last one started is stale.
    virtual void show_check_result(int check_id, const Utf8& text) = 0;

  protected:
    ~SourcesWindow() = default;
};

}  // namespace lunvek
