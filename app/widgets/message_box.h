// The main window's message boxes: question icon, one OK button, no owner window, caption "信息：" unless
// another is given. Window thread only; a worker asks the window for one through its dispatcher.
#pragma once

#include <gtkmm/window.h>

#include <functional>
#include <list>
#include <memory>

#include "app/display/utf8.h"

namespace lunvek {

inline constexpr char default_caption[] = "信息：";

class MessageBoxes {
  public:
    MessageBoxes() = default;
    MessageBoxes(const MessageBoxes&) = delete;
    MessageBoxes& operator=(const MessageBoxes&) = delete;

    // Shows a box and returns at once. A modal box holds the input of our other windows until it is closed.
    // `closed` runs once, when the user closes the box by any means; never for a box that clear() destroys.
    void show(const Utf8& text, const Utf8& caption, bool modal, std::function<void()> closed = {});

    // Destroys every box still open: they go with the window.
    void clear() { boxes_.clear(); }

  private:
    std::list<std::unique_ptr<Gtk::Window>> boxes_;
};

}  // namespace lunvek
