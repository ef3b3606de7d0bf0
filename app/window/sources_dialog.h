// The Sources dialog: the sources of sources.toml in a list (the built-in site and each Torznab indexer, with
// an enabled check box), a form that adds a Torznab source, a check of a source on a worker, and saving the
// file. Everything here runs on the window thread.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/entry.h>
#include <gtkmm/frame.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/liststore.h>
#include <gtkmm/messagedialog.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>

#include <memory>
#include <optional>

#include "app/context/app_context.h"
#include "app/context/sources_window.h"
#include "app/widgets/message_box.h"
#include "search/sources.h"
#include "search/torznab_source.h"

namespace lunvek {

inline constexpr char sources_dialog_caption[] = "Sources";
// What the list shows for a source's API key: never the key itself.
inline constexpr char hidden_key_text[] = "••••••";
inline constexpr char unsaved_sources_text[] = "The sources were changed and not saved.\n\nSave them before closing?";

// The list's index column: the built-in site, a Torznab source's place (0, 1, ...), or a [[site]]'s place
// counted down from -2.
inline constexpr int builtin_row_index = -1;
constexpr int site_row_index(std::size_t site) {
    return -2 - static_cast<int>(site);
}
constexpr std::size_t site_of_row(int index) {
    return static_cast<std::size_t>(-2 - index);
}

class SourcesDialog : public Gtk::Window, public SourcesWindow {
  public:
    struct Columns : Gtk::TreeModelColumnRecord {
        Columns() {
            add(enabled);
            add(name);
            add(url);
            add(key);
            add(index);
        }
        Gtk::TreeModelColumn<bool> enabled;
        Gtk::TreeModelColumn<Glib::ustring> name;
        Gtk::TreeModelColumn<Glib::ustring> url;
        Gtk::TreeModelColumn<Glib::ustring> key;  // hidden_key_text or ""
        // builtin_row_index, a Torznab source's place, or site_row_index of a site's place.
        Gtk::TreeModelColumn<int> index;
    };

    // The dialog's controls. Only the dialog's own code touches them (tests look through SourcesDialogProbe).
    struct Controls {
        Gtk::Box layout{Gtk::ORIENTATION_VERTICAL, 8};
        Gtk::Label file_label;  // the file's path, and why it will not be overwritten when it was not read whole
        Gtk::ScrolledWindow list_scroll;
        Gtk::TreeView list;
        Gtk::CellRendererToggle enabled_toggle;
        Gtk::ButtonBox list_buttons{Gtk::ORIENTATION_HORIZONTAL};
        Gtk::Button test_selected_button{"_Test selected", true};
        Gtk::Button remove_button{"_Remove", true};
        Gtk::Frame add_frame{"Add a Torznab source"};
        Gtk::Grid add_grid;
        Gtk::Label name_caption{"Name:"};
        Gtk::Label url_caption{"URL:"};
        Gtk::Label key_caption{"API key:"};
        Gtk::Entry name_entry;
        Gtk::Entry url_entry;
        Gtk::Entry key_entry;
        Gtk::ButtonBox add_buttons{Gtk::ORIENTATION_HORIZONTAL};
        Gtk::Button test_new_button{"T_est", true};
        Gtk::Button add_button{"_Add", true};
        Gtk::Label check_label;  // what the last check found, or what is wrong with the form
        Gtk::ButtonBox dialog_buttons{Gtk::ORIENTATION_HORIZONTAL};
        Gtk::Button save_button{"_Save", true};
        Gtk::Button close_button{"_Close", true};
    };

    // Reads the sources file of `context`'s settings and shows its sources; checks are posted through
    // `context`'s dispatcher.
    explicit SourcesDialog(std::shared_ptr<AppContext> context);
    ~SourcesDialog() override;
    SourcesDialog(const SourcesDialog&) = delete;
    SourcesDialog& operator=(const SourcesDialog&) = delete;

    // SourcesWindow
    void show_check_result(int check_id, const Utf8& text) override;

  protected:
    void on_hide() override;
    // Closing with edits not yet saved asks first (the close button and the window manager's alike).
    bool on_delete_event(GdkEventAny* event) override;

  private:
    friend class SourcesDialogProbe;

    void place_controls();
    void connect_handlers();
    void fill_list(std::optional<int> select_index);
    // The selected row's index column; nothing when no row is selected.
    [[nodiscard]] std::optional<int> selected_index();
    void start_check(const TorznabIndexer& source);
    // Writes the file; a refusal or failure is told in a box. Closes the dialog after a save the close prompt
    // asked for.
    void save();
    [[nodiscard]] bool has_unsaved_edits() const;
    void show_file_state();

    void handle_enabled_toggled(const Glib::ustring& path);
    void handle_selection_changed();
    void handle_test_selected_clicked();
    void handle_remove_clicked();
    void handle_test_new_clicked();
    void handle_add_clicked();
    void handle_save_clicked();
    void handle_confirm_response(int response);
    void handle_close_prompt_response(int response);

    std::shared_ptr<AppContext> context_;
    Columns columns_;
    Glib::RefPtr<Gtk::ListStore> store_;
    Controls controls_;
    SourcesRead as_read_;                               // the file as it was last read (or written)
    Sources sources_;                                   // the user's edits, written by save()
    int check_id_ = 0;                                  // the last check started; results of earlier ones are dropped
    std::unique_ptr<Gtk::MessageDialog> confirm_;       // saving over comments
    std::unique_ptr<Gtk::MessageDialog> close_prompt_;  // closing with unsaved edits
    bool close_after_save_ = false;                     // the close prompt's "Save" is under way
    MessageBoxes message_boxes_;
};

// For tests only: the dialog's controls, which the program reaches only through its handlers.
class SourcesDialogProbe {
  public:
    static SourcesDialog::Controls& controls(SourcesDialog& dialog) { return dialog.controls_; }
    static Gtk::MessageDialog* confirmation(SourcesDialog& dialog) { return dialog.confirm_.get(); }
    static Gtk::MessageDialog* close_prompt(SourcesDialog& dialog) { return dialog.close_prompt_.get(); }
};

}  // namespace lunvek
