// The application icon, drawn from the picture built into the program.
#pragma once

#include <gdkmm/pixbuf.h>

#include <cstddef>

namespace lunvek {

// app/icon/lunvek.svg drawn at build time as a 128-pixel PNG (render_icon, run from app/icon/CMakeLists.txt).
extern const unsigned char application_icon_png[];
extern const std::size_t application_icon_png_size;

// Null when the picture cannot be decoded; the window then has the desktop's default icon.
Glib::RefPtr<Gdk::Pixbuf> application_icon();

}  // namespace lunvek
