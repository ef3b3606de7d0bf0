#include "app/widgets/text_label.h"

#include <pangomm/attrlist.h>

namespace lunvek {

TextLabel::TextLabel(const Utf8& text) : Gtk::Label(text.str()) {
    set_single_line_mode(true);
    set_line_wrap(false);
    apply_attributes();
}

void TextLabel::set_font(const char* families, int pixel_height, Pango::Weight weight) {
    Pango::FontDescription font;
    font.set_family(families);
    font.set_absolute_size(pixel_height * PANGO_SCALE);
    font.set_weight(weight);
    font_ = font;
    apply_attributes();
}

void TextLabel::set_colour(int colour) {
    colour_ = colour;
    apply_attributes();
}

void TextLabel::apply_attributes() {
    auto channel = [](int colour, int shift) { return static_cast<guint16>(((colour >> shift) & 0xFF) * 257); };
    Pango::AttrList attributes;
    auto foreground =
        Pango::Attribute::create_attr_foreground(channel(colour_, 0), channel(colour_, 8), channel(colour_, 16));
    attributes.insert(foreground);
    if (font_) {
        auto font = Pango::Attribute::create_attr_font_desc(*font_);
        attributes.insert(font);
    }
    set_attributes(attributes);
}

}  // namespace lunvek
