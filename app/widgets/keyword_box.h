// The keyword box: an entry whose text goes in and out as Utf8 only, so code page 936 text cannot be put into
// it without to_display, nor its text taken out as bytes the text layer would misread without from_display.
#pragma once

#include <gtkmm/entry.h>

#include "app/display/utf8.h"

namespace lunvek {

class KeywordBox {
  public:
    void set_text(const Utf8& text) { entry_.set_text(text.str()); }
    [[nodiscard]] Utf8 text() const { return Utf8::from_utf8(entry_.get_text()); }

    void set_alignment(float xalign) { entry_.set_alignment(xalign); }
    void set_has_frame(bool setting) { entry_.set_has_frame(setting); }

    // The box as the window places it, sends it clicks and gives it the focus. A widget, not the entry: the
    // entry's own accessors hand out its text unconverted.
    Gtk::Widget& widget() { return entry_; }

  private:
    Gtk::Entry entry_;
};

}  // namespace lunvek
