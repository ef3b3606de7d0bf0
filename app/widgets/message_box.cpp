#include "app/widgets/message_box.h"

#include <glibmm/main.h>
#include <gtkmm/image.h>
#include <gtkmm/messagedialog.h>

namespace lunvek {

void MessageBoxes::show(const Utf8& text, const Utf8& caption, bool modal, std::function<void()> closed) {
    auto box = std::make_unique<Gtk::MessageDialog>(text.str(), false, Gtk::MESSAGE_QUESTION, Gtk::BUTTONS_OK, modal);
    box->set_title(caption.str());
    // GTK 3 draws no icon for the message type: the question mark is given as the box's image.
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("dialog-question", Gtk::ICON_SIZE_DIALOG);
    icon->show();
    box->set_image(*icon);
    box->property_message_type() = Gtk::MESSAGE_QUESTION;  // setting an image made it "other"
    Gtk::MessageDialog* raw = box.get();
    auto entry = boxes_.insert(boxes_.end(), std::move(box));
    auto answered = std::make_shared<bool>(false);
    // The box is destroyed before this list: the handler never outlives `this`.
    raw->signal_response().connect([this, entry, answered, closed = std::move(closed)](int) {
        if (*answered) {
            return;
        }
        *answered = true;
        if (closed) {
            closed();
        }
        // Not destroyed inside its own signal: hide now, free when the loop is idle again.
        (*entry)->hide();
        auto owned = std::make_shared<std::unique_ptr<Gtk::Window>>(std::move(*entry));
        boxes_.erase(entry);
        Glib::signal_idle().connect_once([owned] { owned->reset(); });
    });
    raw->show();
}

}  // namespace lunvek
