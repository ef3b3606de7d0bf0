// For tests and benchmarks only: the main window's controls, which the program itself reaches only through
// the window's named operations.
#pragma once

#include "app/window/main_window.h"

namespace lunvek {

class MainWindowProbe {
  public:
    static MainWindow::Controls& controls(MainWindow& window) { return window.controls_; }
};

}  // namespace lunvek
