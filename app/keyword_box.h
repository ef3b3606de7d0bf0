// The keyword box: an entry whose text goes in and out as Utf8, so code page 936 text cannot be put into it
// without to_display.
#pragma once

#include <gtkmm/entry.h>

#include "app/display_text.h"

namespace lunvek {

class KeywordBox : public Gtk::Entry {
  public:
    // Hides the toolkit's own, which would take any std::string.
    void set_text(const Utf8& text) { Gtk::Entry::set_text(text.str()); }
    Utf8 text() const { return Utf8::from_utf8(get_text()); }
};

}  // namespace lunvek
