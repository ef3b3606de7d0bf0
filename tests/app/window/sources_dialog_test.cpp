// The Sources dialog in a real window against a lunvek-site that wants an API key: a source added through the
// form, tried out, saved and then searched; no key or password in a name; the indexer's refusal of a wrong key;
// a file with comments saved only when the user agrees, a file that was not read whole never saved over, and
// one changed by another writer merged with or left alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "app/dispatch/worker_threads.h"
#include "app/window/sources_dialog.h"
#include "app/workers/search_worker.h"
#include "tests/app/gui_support.h"
#include "tests/support/test_site.h"

namespace lunvek::testing {
namespace {

// The demo site is started with this key; the form and the saved file use it to be accepted, and
// the file with "nope" is refused.
constexpr char api_key[] = "s3cret-key";

// Three tab-separated catalogue lines whose names all begin "test release", so a search for "test"
// finds exactly 3, the count the check label and the final status expect.
std::string catalogue() {
    std::vector<std::string> lines;
    for (int n = 1; n <= 3; ++n) {
        lines.push_back("test release " + std::to_string(n) + "\t2020-01-02\t1048576\t3\t" + hash_of(n));
    }
    return write_catalogue("sources-dialog-catalogue.txt", lines);
}

// Read in binary so the comparison with what write_sources wrote is byte for byte: a save that was
// refused must leave the file exactly as it was.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test gets its own key-protected site, and a sources file under a folder that starts out
// removed; the dialog and its AppContext are made only when a test opens it.
class SourcesDialogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(toolkit_ready()) << "these tests need an X display (run them under scripts/with-display)";
        site_ = std::make_unique<TestSite>(std::vector<std::string>{"--catalogue", catalogue(), "--apikey", api_key});
        settings_ = settings_for(site_->base());
        // The sources file is pointed into the test folder before the folder is removed, so no
        // test sees a file left by another and the dialog first lists the built-in site alone.
        settings_.sources_file = test_folder() + "/dialog-config/lunvek/sources.toml";
        std::filesystem::remove_all(test_folder() + "/dialog-config");
    }
    // Boxes still open are answered with Cancel before the dialog is closed and the site stopped.
    void TearDown() override {
        for (auto* box : visible_message_boxes()) {
            box->response(Gtk::RESPONSE_CANCEL);
        }
        close_dialog();
        site_.reset();
    }

    // A new AppContext is built from settings_ on each call, so a dialog opened after
    // write_sources or a save reads the file as it is now; the wait for mapping has no result
    // check.
    SourcesDialog& open_dialog() {
        context_ = std::make_shared<AppContext>(settings_);
        dialog_ = std::make_unique<SourcesDialog>(context_);
        dialog_->show();
        pump_until([&] { return dialog_->get_mapped(); });
        return *dialog_;
    }
    // A no-op when no dialog is open, so it can run both inside a test and again in TearDown.
    // Closing the context's ui and then waiting up to 20s lets any try-out still on a worker
    // finish; a worker left running fails the test here.
    void close_dialog() {
        if (dialog_) {
            dialog_->close();
            dialog_.reset();
            context_->ui.close();
            pump_until([] { return running_workers() == 0; }, 20s);
            EXPECT_EQ(running_workers(), 0);
        }
    }
    SourcesDialog::Controls& controls() { return SourcesDialogProbe::controls(*dialog_); }
    std::string check_text() { return controls().check_label.get_text(); }
    // The check's text once it has come back from the worker.
    std::string checked() {
        EXPECT_TRUE(pump_until([&] { return !check_text().starts_with("Testing "); }, 20s));
        return check_text();
    }
    // Each row's cells as the list shows them: enabled, name, url, key.
    std::vector<std::string> rows() {
        std::vector<std::string> shown;
        const auto& model = controls().list.get_model();
        for (const auto& row : model->children()) {
            bool enabled = false;
            Glib::ustring name;
            Glib::ustring url;
            Glib::ustring key;
            row.get_value(0, enabled);
            row.get_value(1, name);
            row.get_value(2, url);
            row.get_value(3, key);
            shown.push_back(std::string(enabled ? "[x] " : "[ ] ") + name + " | " + url + " | " + key);
        }
        return shown;
    }
    // The row's enabled check box toggled as a click on it would.
    void click_check_box(const char* path) { g_signal_emit_by_name(controls().enabled_toggle.gobj(), "toggled", path); }
    // The parent folder is created first because SetUp removed it; the stream truncates, so each
    // call replaces the whole file.
    void write_sources(const std::string& content) {
        std::filesystem::create_directories(std::filesystem::path(settings_.sources_file).parent_path());
        std::ofstream(settings_.sources_file) << content;
    }

    std::unique_ptr<TestSite> site_;
    AppSettings settings_;
    std::shared_ptr<AppContext> context_;
    std::unique_ptr<SourcesDialog> dialog_;
};

TEST_F(SourcesDialogTest, ASourceAddedTriedAndSavedIsSearched) {
    open_dialog();
    EXPECT_EQ(dialog_->get_title(), "Sources");
    // No file exists yet, so the built-in site is the only row.
    EXPECT_EQ(rows(), std::vector<std::string>{"[x] 内置站点 | " + site_->base() + " | "});
    EXPECT_FALSE(controls().key_entry.get_visibility());

    const std::string url = site_->base() + "/api";
    controls().name_entry.set_text("demo indexer");
    controls().url_entry.set_text(url);
    controls().key_entry.set_text(api_key);
    // The label changes synchronously to "Testing <name>…"; checked() then waits for the worker's
    // answer from the site.
    controls().test_new_button.clicked();
    EXPECT_EQ(check_text(), "Testing demo indexer…");
    EXPECT_TRUE(checked().starts_with("3 results for \"test\"; first: test release ")) << check_text();

    // Adding clears the form, which is why the url entry is empty afterwards.
    controls().add_button.clicked();
    const std::vector<std::string> listed{"[x] 内置站点 | " + site_->base() + " | ",
                                          "[x] demo indexer | " + url + " | ••••••"};
    EXPECT_EQ(rows(), listed);  // the key is never shown
    EXPECT_EQ(controls().url_entry.get_text(), "");
    // The selected new row is tried out again, from the list this time.
    ASSERT_TRUE(controls().test_selected_button.get_sensitive());
    controls().test_selected_button.clicked();
    EXPECT_TRUE(checked().starts_with("3 results for \"test\"")) << check_text();

    // The built-in site switched off by its check box: the search then asks the indexer alone.
    click_check_box("0");
    EXPECT_EQ(rows()[0], "[ ] 内置站点 | " + site_->base() + " | ");
    controls().save_button.clicked();
    EXPECT_EQ(check_text(), "Saved to " + settings_.sources_file + ".");
    EXPECT_TRUE(visible_message_boxes().empty());

    // The saved file holds an API key, so only its owner may read or write it.
    struct stat info {};
    ASSERT_EQ(stat(settings_.sources_file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    const SourcesRead read = read_sources(settings_.sources_file);
    EXPECT_EQ(read.problem, "");
    EXPECT_FALSE(read.sources.builtin_enabled);
    ASSERT_EQ(read.sources.torznab.size(), 1U);
    EXPECT_TRUE(read.sources.torznab[0] == (TorznabSourceConfig{"demo indexer", url, api_key, true}));
    // The dialog is closed before the window is built from the same settings_, so the window loads
    // the file just saved.
    close_dialog();

    WindowUnderTest window(settings_);
    MainWindow::Controls& main = lunvek::testing::controls(*window);
    pump_until([&] { return !main.hot_label.get_text().empty(); });
    main.keyword_box.set_text(Utf8::from_utf8("test"));
    main.search_button.clicked();
    // Only the indexer answers the search, since the built-in site was switched off above.
    ASSERT_TRUE(pump_until([&] { return main.status_label.get_text().find("已搜索完毕") != std::string::npos; }, 20s));
    EXPECT_EQ(main.status_label.get_text(), final_status_text(3).str());
    ASSERT_EQ(main.result_list.row_count(), 3);
    EXPECT_TRUE(main.result_list.cell(0, 1).str().starts_with("test release "));
    EXPECT_TRUE(main.result_list.seeders_column_shown());  // Torznab rows: the built-in site has no seeders
}

// What an earlier version saved (the url with its key as the name) and a source added now without a name,
// whose address holds a password and a key: neither shows in a name, a label or a saved name.
TEST_F(SourcesDialogTest, NoNameShownOrSavedHoldsAKeyOrAPassword) {
    const std::string old_url = site_->base() + "/api?apikey=" + api_key;
    // Written by hand before the dialog opens, as an earlier version would have saved it.
    write_sources("[[torznab]]\nname = \"" + old_url + "\"\nurl = \"" + old_url + "\"\n");
    open_dialog();
    const std::string old_shown = site_->base() + "/api?apikey=***";
    // Row 0 is the built-in site; the old source shows its key as *** in both name and url.
    EXPECT_EQ(rows().at(1), "[x] " + old_shown + " | " + old_shown + " | ");

    const std::string host = site_->base().substr(std::string_view("http://").size());
    const std::string new_url = "http://user:pa55word@" + host + "/api?apikey=" + api_key;
    const std::string new_shown = "http://***@" + host + "/api?apikey=***";
    controls().url_entry.set_text(new_url);
    controls().key_entry.set_text(api_key);
    controls().test_new_button.clicked();
    EXPECT_EQ(check_text(), "Testing " + new_shown + "…");
    checked();
    controls().add_button.clicked();
    // With no name entered, the masked url stands in for the name, also in the label.
    EXPECT_EQ(check_text(), "Added " + new_shown + ". Save to keep it.");
    EXPECT_EQ(rows().at(2), "[x] " + new_shown + " | " + new_shown + " | ••••••");
    controls().test_selected_button.clicked();
    EXPECT_EQ(check_text(), "Testing " + new_shown + "…");
    checked();

    controls().save_button.clicked();
    EXPECT_EQ(check_text(), "Saved to " + settings_.sources_file + ".");
    const std::string saved = read_text(settings_.sources_file);
    // Each search restarts one byte after the last find, so overlapping matches would each be
    // counted.
    const auto count = [&saved](std::string_view part) {
        std::size_t found = 0;
        for (auto at = saved.find(part); at != std::string::npos; at = saved.find(part, at + 1)) {
            ++found;
        }
        return found;
    };
    // In the two urls and the one key only: no name was written with either.
    EXPECT_EQ(count(api_key), 3U) << saved;
    // The password appears once, inside the new url; a name holding it would raise the count.
    EXPECT_EQ(count("pa55word"), 1U) << saved;
    EXPECT_EQ(rows().at(1), "[x] " + old_shown + " | " + old_shown + " | ");
    EXPECT_EQ(rows().at(2), "[x] " + new_shown + " | " + new_shown + " | ••••••");
}

// A text editor changes the file while the dialog is open: its indexer is kept beside the dialog's edit, and a
// source changed there and removed here is a save refused in a box, the file left as the editor wrote it.
TEST_F(SourcesDialogTest, WhatAnotherWriterSavedMeanwhileIsKeptOrTheSaveRefused) {
    const std::string mine = "[[torznab]]\nname = \"mine\"\nurl = \"http://127.0.0.1:9/\"\n";
    // This content is what the dialog reads when it opens.
    write_sources(mine);
    open_dialog();
    const std::string theirs =
        mine + "[[torznab]]\nname = \"theirs\"\nurl = \"" + site_->base() + "\"\napikey = \"" + api_key + "\"\n";
    // Written after the dialog read the file, as another writer would; the save below must notice
    // and keep "theirs".
    write_sources(theirs);
    click_check_box("0");
    controls().save_button.clicked();
    EXPECT_EQ(check_text(), "Saved to " + settings_.sources_file + ".");
    EXPECT_TRUE(visible_message_boxes().empty());
    // After the save the list is reloaded: "theirs" now shows, with its key masked.
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"[ ] 内置站点 | " + site_->base() + " | ", "[x] mine | http://127.0.0.1:9/ | ",
                                        "[x] theirs | " + site_->base() + " | ••••••"}));
    const SourcesRead read = read_sources(settings_.sources_file);
    EXPECT_FALSE(read.sources.builtin_enabled);
    ASSERT_EQ(read.sources.torznab.size(), 2U);
    // The other writer's key is kept in the merged file.
    EXPECT_EQ(read.sources.torznab[1].apikey, api_key);

    const std::string changed = "[[torznab]]\nname = \"mine\"\nurl = \"http://127.0.0.1:9/\"\nenabled = false\n";
    // The other writer now changes "mine" while the dialog removes it; these two edits conflict.
    write_sources(changed);
    controls().list.get_selection()->select(Gtk::TreePath("1"));
    controls().remove_button.clicked();
    controls().save_button.clicked();
    const auto boxes = visible_message_boxes();
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_EQ(message_text(*boxes[0]),
              "Not saved: sources.toml was changed since it was read, and the source \"mine\" was changed in the "
              "file and removed here; it is left as it is");
    boxes[0]->response(Gtk::RESPONSE_OK);
    pump_for(50ms);
    // The refused save leaves the file exactly as the editor wrote it.
    EXPECT_EQ(read_text(settings_.sources_file), changed);
}

TEST_F(SourcesDialogTest, AWrongKeyIsRefusedAndCommentsGoOnlyWhenTheUserAgrees) {
    const std::string file =
        "# my indexers\n[[torznab]]\nname = \"wrong key\"\nurl = \"" + site_->base() + "\"\napikey = \"nope\"\n";
    write_sources(file);
    open_dialog();
    EXPECT_EQ(rows().at(1), "[x] wrong key | " + site_->base() + " | ••••••");

    controls().list.get_selection()->select(Gtk::TreePath("1"));
    controls().test_selected_button.clicked();
    // The site is started with another key, so it refuses "nope" and the dialog reports the
    // indexer's own words.
    EXPECT_EQ(checked(), "Capabilities request failed: API key refused (Incorrect user credentials)");
    // The same from the form, with no key at all.
    controls().url_entry.set_text(site_->base());
    controls().test_new_button.clicked();
    EXPECT_EQ(checked(), "Capabilities request failed: API key refused (Incorrect user credentials)");

    click_check_box("1");
    controls().save_button.clicked();
    // Saving over a file with comments asks first; Cancel must write nothing.
    Gtk::MessageDialog* confirm = SourcesDialogProbe::confirmation(*dialog_);
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->get_visible());
    EXPECT_NE(message_text(*confirm).find("holds comments"), std::string::npos);
    confirm->response(Gtk::RESPONSE_CANCEL);
    pump_for(50ms);
    EXPECT_EQ(read_text(settings_.sources_file), file);

    // The same edit is still unsaved, so a second save asks again; OK writes it without the
    // comment.
    controls().save_button.clicked();
    ASSERT_NE(SourcesDialogProbe::confirmation(*dialog_), nullptr);
    SourcesDialogProbe::confirmation(*dialog_)->response(Gtk::RESPONSE_OK);
    pump_for(50ms);
    const SourcesRead read = read_sources(settings_.sources_file);
    EXPECT_FALSE(read.comments);
    ASSERT_EQ(read.sources.torznab.size(), 1U);
    // The toggle on row 1 switched the source off, and its key is written back unchanged.
    EXPECT_FALSE(read.sources.torznab[0].enabled);
    EXPECT_EQ(read.sources.torznab[0].apikey, "nope");
}

TEST_F(SourcesDialogTest, AFileNotReadWholeIsToldAndNeverSavedOver) {
    // The first source has no url, so reading stops short of the whole file; the second can still
    // be read.
    const std::string file = "[[torznab]]\nname = \"no url\"\n\n[[torznab]]\nname = \"ok\"\nurl = \"http://a/\"\n";
    write_sources(file);
    open_dialog();
    EXPECT_NE(controls().file_label.get_text().find("sources.toml line 1: a [[torznab]] source needs a url"),
              std::string::npos)
        << controls().file_label.get_text();
    // The built-in site and "ok" are listed.
    EXPECT_EQ(rows().size(), 2U);  // the source that could be read is still listed

    click_check_box("1");
    controls().save_button.clicked();
    // No comments question is asked: the save is refused outright and the file left as written.
    EXPECT_EQ(SourcesDialogProbe::confirmation(*dialog_), nullptr);
    const auto boxes = visible_message_boxes();
    ASSERT_EQ(boxes.size(), 1U);
    EXPECT_TRUE(message_text(*boxes[0]).starts_with("Not saved: sources.toml was not read whole"))
        << message_text(*boxes[0]);
    boxes[0]->response(Gtk::RESPONSE_OK);
    pump_for(50ms);
    EXPECT_EQ(read_text(settings_.sources_file), file);
}

TEST_F(SourcesDialogTest, ClosingWithUnsavedEditsAsksFirst) {
    // The key sits in the address itself rather than in an apikey field.
    const std::string file = "[[torznab]]\nname = \"keyed\"\nurl = \"" + site_->base() + "/api?apikey=s3cret&t=x\"\n";
    write_sources(file);
    open_dialog();
    EXPECT_EQ(rows().at(1), "[x] keyed | " + site_->base() + "/api?apikey=***&t=x | ");  // a key in the address too

    // Nothing changed: the dialog closes at once.
    controls().close_button.clicked();
    pump_for(50ms);
    EXPECT_FALSE(dialog_->get_visible());
    EXPECT_EQ(SourcesDialogProbe::close_prompt(*dialog_), nullptr);
    close_dialog();

    // Cancel keeps the dialog open and unsaved, Reject closes without saving, OK saves and closes.
    const struct {
        int answer;
        bool closed;
        bool saved;
    } cases[] = {
        {Gtk::RESPONSE_CANCEL, false, false}, {Gtk::RESPONSE_REJECT, true, false}, {Gtk::RESPONSE_OK, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        open_dialog();
        // Row 1 starts enabled, so a save shows as enabled false, and an unchanged file means
        // nothing was written.
        click_check_box("1");
        controls().close_button.clicked();
        pump_for(50ms);
        Gtk::MessageDialog* prompt = SourcesDialogProbe::close_prompt(*dialog_);
        ASSERT_NE(prompt, nullptr);
        EXPECT_TRUE(prompt->get_visible());
        EXPECT_TRUE(dialog_->get_visible());
        EXPECT_EQ(message_text(*prompt), unsaved_sources_text);
        prompt->response(c.answer);
        pump_for(50ms);
        EXPECT_EQ(dialog_->get_visible(), !c.closed);
        const SourcesRead read = read_sources(settings_.sources_file);
        ASSERT_EQ(read.sources.torznab.size(), 1U);
        EXPECT_EQ(read.sources.torznab[0].enabled, !c.saved);
        EXPECT_EQ(read_text(settings_.sources_file) == file, !c.saved);
        close_dialog();
    }
}

TEST_F(SourcesDialogTest, SitesAreListedByTheirDefinitionsSwitchedOffAndRemoved) {
    const std::filesystem::path folder = test_folder() + "/dialog-sites";
    std::filesystem::create_directories(folder);
    // A readable definition; the dialog lists it by its name and base_url.
    std::ofstream(folder / "mine.toml") << "version = 1\nname = \"Мой сайт\"\nbase_url = \"http://127.0.0.1:9\"\n"
                                           "encoding = \"windows-1251\"\nsearch_path = \"/s?q={keyword}\"\n"
                                           "no_results = 'nothing'\nmode = \"zip\"\n"
                                           "[fields.name]\nexpression = '<b>(.*?)</b>'\n"
                                           "[fields.infohash]\nexpression = 'btih:(\\w+)'\n";
    // A misspelled key, which the dialog reports with the file name, line and key instead of a
    // url.
    std::ofstream(folder / "typo.toml") << "version = 1\nnmae = \"x\"\n";
    settings_.site_folders = {folder};
    // Three sites: one with a good definition, one whose definition file does not exist, one whose
    // definition has an error and is already switched off.
    write_sources(
        "[[site]]\ndefinition = \"mine\"\n[[site]]\ndefinition = \"gone\"\n"
        "[[site]]\ndefinition = \"typo\"\nenabled = false\n");
    open_dialog();
    EXPECT_EQ(rows(), (std::vector<std::string>{
                          "[x] 内置站点 | " + site_->base() + " | ",
                          "[x] Мой сайт | http://127.0.0.1:9 | ",
                          "[x] gone | no site definition gone.toml | ",
                          "[ ] typo | " + (folder / "typo.toml").string() + " line 2: unknown key 'nmae' | ",
                      }));
    // A site is switched off or removed, never tried out here.
    controls().list.get_selection()->select(Gtk::TreePath("2"));
    EXPECT_TRUE(controls().remove_button.get_sensitive());
    EXPECT_FALSE(controls().test_selected_button.get_sensitive());
    controls().remove_button.clicked();
    // After the removal row 1 is still "mine", which this toggle switches off.
    click_check_box("1");
    controls().save_button.clicked();
    pump_for(50ms);
    const SourcesRead read = read_sources(settings_.sources_file);
    EXPECT_EQ(read.problem, "");
    // "gone" is removed, "mine" is switched off, and "typo" keeps its enabled = false.
    EXPECT_EQ(read.sources.sites, (std::vector<SiteSourceConfig>{{"mine", false}, {"typo", false}}));
}

}  // namespace
}  // namespace lunvek::testing
