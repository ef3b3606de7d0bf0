// For tests and benchmarks only: the main window's controls, which the program itself reaches only through
// the window's named operations.
#pragma once

#include "app/window/main_window.h"

namespace lunvek {

class MainWindowProbe {
  public:
    static MainWindow::Controls& controls(MainWindow& window) { return window.controls_; }
    // The search the button started last; null before the first.
    static const SearchRun* search(const MainWindow& window) { return window.search_.get(); }
    // The first frame is drawn and what waited for it (the start-up workers, the icon) has been started.
    static bool first_frame_work_done(const MainWindow& window) {
        return !window.first_draw_.connected() && !window.first_frame_idle_.connected();
    }
};

}  // namespace lunvek
