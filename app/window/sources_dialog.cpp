#include "app/window/sources_dialog.h"

#include <glibmm/main.h>

#include <utility>

#include "app/dispatch/window_thread.h"
#include "app/workers/source_check_worker.h"
#include "search/builtin_source.h"
#include "search/search_runner.h"
#include "search/site_definition.h"
#include "text/trace.h"

namespace lunvek {

namespace {

constexpr int dialog_width = 620;
constexpr int dialog_height = 520;

Glib::ustring key_text(const std::string& apikey) {
    return apikey.empty() ? Glib::ustring() : Glib::ustring(hidden_key_text);
}

std::string trimmed(const Glib::ustring& text) {
    const std::string& bytes = text.raw();
    const auto first = bytes.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return bytes.substr(first, bytes.find_last_not_of(" \t\r\n") - first + 1);
}

// The sources with their columns, and the buttons that act on the selected one.
void place_source_list(SourcesDialog::Controls& c, const SourcesDialog::Columns& columns,
                       const Glib::RefPtr<Gtk::ListStore>& store) {
    c.list.set_model(store);
    auto* enabled = Gtk::make_managed<Gtk::TreeViewColumn>("Enabled");
    enabled->pack_start(c.enabled_toggle, false);
    enabled->add_attribute(c.enabled_toggle.property_active(), columns.enabled);
    c.list.append_column(*enabled);
    c.list.append_column("Name", columns.name);
    c.list.append_column("URL", columns.url);
    c.list.append_column("API key", columns.key);
    for (int n = 1; n <= 2; ++n) {
        c.list.get_column(n)->set_resizable(true);
        c.list.get_column(n)->set_expand(true);
    }
    c.list_scroll.add(c.list);
    c.list_scroll.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    c.list_scroll.set_shadow_type(Gtk::SHADOW_IN);
    c.list_scroll.set_min_content_height(140);
    c.layout.pack_start(c.list_scroll, Gtk::PACK_EXPAND_WIDGET);

    c.list_buttons.set_layout(Gtk::BUTTONBOX_START);
    c.list_buttons.set_spacing(6);
    c.list_buttons.add(c.test_selected_button);
    c.list_buttons.add(c.remove_button);
    c.layout.pack_start(c.list_buttons, Gtk::PACK_SHRINK);
}

// The form that adds a Torznab source: name, address and key, with its own buttons.
void place_add_form(SourcesDialog::Controls& c) {
    c.add_grid.set_border_width(8);
    c.add_grid.set_row_spacing(6);
    c.add_grid.set_column_spacing(8);
    int row = 0;
    for (auto [caption, entry] : {std::pair{&c.name_caption, &c.name_entry}, std::pair{&c.url_caption, &c.url_entry},
                                  std::pair{&c.key_caption, &c.key_entry}}) {
        caption->set_xalign(1);
        entry->set_hexpand(true);
        c.add_grid.attach(*caption, 0, row);
        c.add_grid.attach(*entry, 1, row);
        ++row;
    }
    c.url_entry.set_placeholder_text("http://127.0.0.1:9117/api/v2.0/indexers/all/results/torznab");
    c.key_entry.set_visibility(false);
    c.key_entry.set_input_purpose(Gtk::INPUT_PURPOSE_PASSWORD);
    c.add_buttons.set_layout(Gtk::BUTTONBOX_END);
    c.add_buttons.set_spacing(6);
    c.add_buttons.add(c.test_new_button);
    c.add_buttons.add(c.add_button);
    c.add_grid.attach(c.add_buttons, 0, row, 2, 1);
    c.add_frame.add(c.add_grid);
    c.layout.pack_start(c.add_frame, Gtk::PACK_SHRINK);
}

}  // namespace

SourcesDialog::SourcesDialog(std::shared_ptr<AppContext> context)
    : context_(std::move(context)), store_(Gtk::ListStore::create(columns_)) {
    expect_window_thread();
    set_title(sources_dialog_caption);
    set_default_size(dialog_width, dialog_height);
    if (!context_->settings.sources_file.empty()) {
        as_read_ = read_sources(context_->settings.sources_file);
    }
    sources_ = as_read_.sources;
    place_controls();
    connect_handlers();
    fill_list(std::nullopt);
    show_file_state();
    context_->sources_window = this;
}

SourcesDialog::~SourcesDialog() {
    context_->sources_window = nullptr;
}

bool SourcesDialog::on_delete_event(GdkEventAny* event) {
    expect_window_thread();
    if (!has_unsaved_edits()) {
        return Gtk::Window::on_delete_event(event);
    }
    if (!close_prompt_) {
        close_prompt_ = std::make_unique<Gtk::MessageDialog>(*this, unsaved_sources_text, false, Gtk::MESSAGE_QUESTION,
                                                             Gtk::BUTTONS_NONE, true);
        close_prompt_->set_title(sources_dialog_caption);
        close_prompt_->add_button("Close _without saving", Gtk::RESPONSE_REJECT);
        close_prompt_->add_button("_Cancel", Gtk::RESPONSE_CANCEL);
        close_prompt_->add_button("_Save", Gtk::RESPONSE_OK);
        close_prompt_->set_default_response(Gtk::RESPONSE_OK);
        close_prompt_->signal_response().connect(sigc::mem_fun(*this, &SourcesDialog::handle_close_prompt_response));
    }
    close_prompt_->show();
    return true;  // stays open until the user has answered
}

bool SourcesDialog::has_unsaved_edits() const {
    return sources_.builtin_enabled != as_read_.sources.builtin_enabled ||
           sources_.torznab != as_read_.sources.torznab || sources_.sites != as_read_.sources.sites;
}

void SourcesDialog::handle_close_prompt_response(int response) {
    expect_window_thread();
    // Not destroyed inside its own signal: hidden now, freed when the loop is idle again.
    auto box = std::shared_ptr<Gtk::MessageDialog>(std::move(close_prompt_));
    box->hide();
    Glib::signal_idle().connect_once([box] {});
    if (response == Gtk::RESPONSE_REJECT) {
        sources_ = as_read_.sources;
        hide();
    } else if (response == Gtk::RESPONSE_OK) {
        close_after_save_ = true;
        handle_save_clicked();
    }
}

void SourcesDialog::on_hide() {
    // Gone for the checks: a late result is dropped. Boxes of ours go with the dialog.
    context_->sources_window = nullptr;
    close_after_save_ = false;
    close_prompt_.reset();
    confirm_.reset();
    message_boxes_.clear();
    Gtk::Window::on_hide();
}

void SourcesDialog::place_controls() {
    Controls& c = controls_;
    c.layout.set_border_width(12);
    c.file_label.set_xalign(0);
    c.file_label.set_line_wrap(true);
    c.layout.pack_start(c.file_label, Gtk::PACK_SHRINK);
    place_source_list(c, columns_, store_);
    place_add_form(c);

    c.check_label.set_xalign(0);
    c.check_label.set_line_wrap(true);
    c.check_label.set_selectable(true);
    c.layout.pack_start(c.check_label, Gtk::PACK_SHRINK);

    c.dialog_buttons.set_layout(Gtk::BUTTONBOX_END);
    c.dialog_buttons.set_spacing(6);
    c.dialog_buttons.add(c.save_button);
    c.dialog_buttons.add(c.close_button);
    c.layout.pack_start(c.dialog_buttons, Gtk::PACK_SHRINK);
    add(c.layout);
    c.layout.show_all();
}

void SourcesDialog::connect_handlers() {
    Controls& c = controls_;
    c.enabled_toggle.signal_toggled().connect(sigc::mem_fun(*this, &SourcesDialog::handle_enabled_toggled));
    c.list.get_selection()->signal_changed().connect(sigc::mem_fun(*this, &SourcesDialog::handle_selection_changed));
    c.test_selected_button.signal_clicked().connect(sigc::mem_fun(*this, &SourcesDialog::handle_test_selected_clicked));
    c.remove_button.signal_clicked().connect(sigc::mem_fun(*this, &SourcesDialog::handle_remove_clicked));
    c.test_new_button.signal_clicked().connect(sigc::mem_fun(*this, &SourcesDialog::handle_test_new_clicked));
    c.add_button.signal_clicked().connect(sigc::mem_fun(*this, &SourcesDialog::handle_add_clicked));
    c.save_button.signal_clicked().connect(sigc::mem_fun(*this, &SourcesDialog::handle_save_clicked));
    c.close_button.signal_clicked().connect([this] { close(); });
}

void SourcesDialog::fill_list(std::optional<int> select_index) {
    store_->clear();
    auto builtin = *store_->append();
    builtin[columns_.enabled] = sources_.builtin_enabled;
    builtin[columns_.name] = builtin_source_name;
    builtin[columns_.url] = context_->settings.search_base;
    builtin[columns_.index] = -1;
    for (std::size_t n = 0; n < sources_.torznab.size(); ++n) {
        const TorznabSourceConfig& source = sources_.torznab[n];
        auto row = *store_->append();
        row[columns_.enabled] = source.enabled;
        row[columns_.name] = source.name;
        row[columns_.url] = without_secrets(source.url);  // an indexer's key may sit in its address
        row[columns_.key] = key_text(source.apikey);
        row[columns_.index] = static_cast<int>(n);
    }
    for (std::size_t n = 0; n < sources_.sites.size(); ++n) {
        const SiteSourceConfig& site = sources_.sites[n];
        auto row = *store_->append();
        row[columns_.enabled] = site.enabled;
        // The definition's own name and address when it can be read; else what stands in the way.
        const auto file = find_site_definition(site.definition, context_->settings.site_folders);
        const DefinitionRead read = file ? read_site_definition(*file) : DefinitionRead{};
        row[columns_.name] = read.definition ? read.definition->name : site.definition;
        row[columns_.url] = read.definition ? read.definition->base_url
                            : file          ? read.problem
                                            : "no site definition " + site.definition + ".toml";
        row[columns_.index] = site_row_index(n);
    }
    if (select_index) {
        for (const auto& row : store_->children()) {
            if (const int index = row[columns_.index]; index == *select_index) {
                controls_.list.get_selection()->select(row);
            }
        }
    }
    handle_selection_changed();
}

std::optional<int> SourcesDialog::selected_index() {
    const auto row = controls_.list.get_selection()->get_selected();
    if (!row) {
        return std::nullopt;
    }
    const int index = (*row)[columns_.index];
    return index;
}

void SourcesDialog::show_file_state() {
    const std::string& path = context_->settings.sources_file;
    if (path.empty()) {
        controls_.file_label.set_text("No place for sources.toml: HOME is not set. The sources cannot be saved.");
        return;
    }
    std::string text = "Sources of " + path;
    if (!as_read_.problem.empty()) {
        text += "\n" + as_read_.problem;
        if (!as_read_.may_rewrite) {
            text += "\nThe file was not read whole, so saving will not overwrite it.";
        }
    }
    controls_.file_label.set_text(text);
}

void SourcesDialog::start_check(const TorznabIndexer& source) {
    const int id = ++check_id_;
    controls_.check_label.set_text("Testing " + source.name + "…");
    if (!start_source_check(context_, source, id)) {
        controls_.check_label.set_text("The test could not be started.");
    }
}

void SourcesDialog::show_check_result(int check_id, const Utf8& text) {
    expect_window_thread();
    if (check_id == check_id_) {
        controls_.check_label.set_text(text.str());
    }
}

void SourcesDialog::handle_enabled_toggled(const Glib::ustring& path) {
    expect_window_thread();
    const auto row = store_->get_iter(path);
    if (!row) {
        return;
    }
    const bool was_enabled = (*row)[columns_.enabled];
    const bool enabled = !was_enabled;
    const int index = (*row)[columns_.index];
    if (index == builtin_row_index) {
        sources_.builtin_enabled = enabled;
    } else if (index < 0) {
        sources_.sites.at(site_of_row(index)).enabled = enabled;
    } else {
        sources_.torznab.at(static_cast<std::size_t>(index)).enabled = enabled;
    }
    (*row)[columns_.enabled] = enabled;
}

void SourcesDialog::handle_selection_changed() {
    expect_window_thread();
    // The built-in site is neither tried out here nor removed, only switched off; a site definition is tried out
    // with lunvek --check-site.
    const auto index = selected_index();
    const bool torznab = index && *index >= 0;
    controls_.test_selected_button.set_sensitive(torznab);
    controls_.remove_button.set_sensitive(index && *index != builtin_row_index);
}

void SourcesDialog::handle_test_selected_clicked() {
    expect_window_thread();
    const auto index = selected_index();
    if (!index || *index < 0) {
        return;
    }
    const TorznabSourceConfig& source = sources_.torznab.at(static_cast<std::size_t>(*index));
    start_check({source.name, source.url, source.apikey});
}

void SourcesDialog::handle_remove_clicked() {
    expect_window_thread();
    const auto index = selected_index();
    if (!index || *index == builtin_row_index) {
        return;
    }
    if (*index < 0) {
        sources_.sites.erase(sources_.sites.begin() + static_cast<std::ptrdiff_t>(site_of_row(*index)));
    } else {
        sources_.torznab.erase(sources_.torznab.begin() + *index);
    }
    fill_list(std::nullopt);
}

void SourcesDialog::handle_test_new_clicked() {
    expect_window_thread();
    const std::string url = trimmed(controls_.url_entry.get_text());
    if (url.empty()) {
        controls_.check_label.set_text("Enter the source's URL first.");
        return;
    }
    const std::string key = controls_.key_entry.get_text().raw();
    start_check({source_name(trimmed(controls_.name_entry.get_text()), url, key), url, key});
}

void SourcesDialog::handle_add_clicked() {
    expect_window_thread();
    TorznabSourceConfig source;
    source.url = trimmed(controls_.url_entry.get_text());
    if (source.url.empty()) {
        controls_.check_label.set_text("A source needs a URL.");
        return;
    }
    source.apikey = controls_.key_entry.get_text().raw();
    // As the file's source is read: without a name of its own, one the next save does not write.
    source.name = source_name(trimmed(controls_.name_entry.get_text()), source.url, source.apikey);
    sources_.torznab.push_back(std::move(source));
    fill_list(static_cast<int>(sources_.torznab.size()) - 1);
    for (Gtk::Entry* entry : {&controls_.name_entry, &controls_.url_entry, &controls_.key_entry}) {
        entry->set_text({});
    }
    controls_.check_label.set_text("Added " + sources_.torznab.back().name + ". Save to keep it.");
}

void SourcesDialog::handle_save_clicked() {
    expect_window_thread();
    if (!as_read_.comments || !as_read_.may_rewrite) {
        save();  // a file not read whole is refused by save(), with its reason
        return;
    }
    confirm_ = std::make_unique<Gtk::MessageDialog>(
        *this,
        "sources.toml holds comments, which cannot be kept: saving writes the file anew without them and in "
        "a layout of its own. Settings Lunvek does not know are kept.\n\nSave anyway?",
        false, Gtk::MESSAGE_WARNING, Gtk::BUTTONS_NONE, true);
    confirm_->set_title(sources_dialog_caption);
    confirm_->add_button("_Cancel", Gtk::RESPONSE_CANCEL);
    confirm_->add_button("_Save without comments", Gtk::RESPONSE_OK);
    confirm_->set_default_response(Gtk::RESPONSE_CANCEL);
    confirm_->signal_response().connect(sigc::mem_fun(*this, &SourcesDialog::handle_confirm_response));
    confirm_->show();
}

void SourcesDialog::handle_confirm_response(int response) {
    expect_window_thread();
    // Not destroyed inside its own signal: hidden now, freed when the loop is idle again.
    auto box = std::shared_ptr<Gtk::MessageDialog>(std::move(confirm_));
    box->hide();
    Glib::signal_idle().connect_once([box] {});
    if (response == Gtk::RESPONSE_OK) {
        save();
    } else {
        close_after_save_ = false;  // the close waits for a save the user called off
    }
}

void SourcesDialog::save() {
    const bool close_after = std::exchange(close_after_save_, false);
    const std::string& path = context_->settings.sources_file;
    if (path.empty()) {
        message_boxes_.show("No place for sources.toml: HOME is not set.", sources_dialog_caption, true);
        return;
    }
    const SourcesWriteOutcome outcome = write_sources(path, sources_, as_read_);
    if (outcome.status != SourcesWriteStatus::written) {
        std::string text = "Not saved: " + outcome.detail;
        if (!as_read_.problem.empty()) {
            text += "\n" + as_read_.problem;
        }
        controls_.check_label.set_text(text);
        message_boxes_.show(Utf8::from_utf8(text), sources_dialog_caption, true);
        return;
    }
    // What was written is what the next save starts from.
    as_read_ = read_sources(path);
    sources_ = as_read_.sources;
    fill_list(selected_index());
    show_file_state();
    controls_.check_label.set_text("Saved to " + path + ".");
    if (close_after) {
        hide();
    }
}

}  // namespace lunvek
