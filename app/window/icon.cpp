#include "app/window/icon.h"

#include <gdkmm/pixbufloader.h>

namespace lunvek {

Glib::RefPtr<Gdk::Pixbuf> application_icon() {
    try {
        auto loader = Gdk::PixbufLoader::create("png");
        loader->write(application_icon_png, application_icon_png_size);
        loader->close();
        return loader->get_pixbuf();
    } catch (const Glib::Error&) {
        return {};
    }
}

}  // namespace lunvek
