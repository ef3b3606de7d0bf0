// The six-column result list: number, name, creation date, file size, file count, magnet link. A search of
// several sources adds a source column and, when a source gives them, a seeders column after the six; the view
// holds those columns only while they are shown. While the source column is shown a click on a header sorts the
// list by that column; with one source the list keeps the order the rows came in.
#pragma once

#include <gtkmm/liststore.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treeview.h>

#include <array>
#include <string>

#include "app/display/utf8.h"

namespace lunvek {

inline constexpr int result_columns = 6;
inline constexpr int magnet_column = 5;
inline constexpr int source_column = 6;
inline constexpr int seeders_column = 7;
inline constexpr int download_link_column = 8;  // kept for the row, never shown
inline constexpr int stored_columns = 9;

// Rows are addressed by their place in the list as shown: once sorted, row 0 is the first row on screen.
class ResultList : public Gtk::ScrolledWindow {
  public:
    ResultList();

    Gtk::TreeView& view() { return view_; }

    // Empties the list and returns it to the order the rows arrive in, with no sort shown.
    void clear();
    // Adds a row, in its sorted place while the list is sorted, and returns its index. `source`, `seeders` and
    // `download_link` are kept whether shown or not.
    int append(const std::array<Utf8, result_columns>& cells, const Utf8& source = {}, const Utf8& seeders = {},
               const Utf8& download_link = {});
    int row_count() const;
    // Which of the two extra columns the view shows; the magnet column gives up the width they take. The
    // headers sort the list only while the source column is shown, and only rows written meanwhile have sort
    // keys: show it before the rows come.
    void show_extra_columns(bool source, bool seeders);
    bool source_column_shown() const { return source_shown_; }
    bool seeders_column_shown() const { return seeders_shown_; }
    // The selected row's index, -1 when none is selected.
    int selected_row() const;
    void select_row(int row);
    // "" for a row or column that does not exist (-1 included); the extra and hidden columns' cells whether
    // shown or not.
    Utf8 cell(int row, int column) const;
    // Writes `text` into `column` of every row whose `key_column` holds `key`, each such row once, however the
    // writing moves them in a sorted list (to its new place when the cell is in the sort column); nothing for a
    // column that does not exist.
    void set_cells_where(int key_column, const Utf8& key, int column, const Utf8& text);

  private:
    static constexpr int sortable_columns = seeders_column + 1;
    static constexpr int numeric_keys = 5;  // number, date, size, file count, seeders
    static constexpr int text_keys = 3;     // name, magnet link, source

    struct Columns : Gtk::TreeModelColumnRecord {
        Columns();
        std::array<Gtk::TreeModelColumn<Glib::ustring>, stored_columns> cells;
        // Sort keys, made when a cell is written so a sort only compares: bytes, date and counts as numbers
        // (-1 when the text has none), names, links and sources as the locale's collation keys.
        std::array<Gtk::TreeModelColumn<double>, numeric_keys> numbers;
        std::array<Gtk::TreeModelColumn<std::string>, text_keys> collation;
    };

    class RowValues;

    void add_view_column(int column);
    void add_cell(RowValues& values, int column, const Utf8& text) const;
    void write_cell(GtkTreeIter& iter, int column, const Utf8& text);
    void set_sortable(Gtk::TreeViewColumn& column, int index);
    int compare_rows(int column, const Gtk::TreeModel::iterator& a, const Gtk::TreeModel::iterator& b) const;

    Columns columns_;
    Glib::RefPtr<Gtk::ListStore> store_;
    Gtk::TreeView view_;
    bool source_shown_ = false;
    bool seeders_shown_ = false;
};

}  // namespace lunvek
