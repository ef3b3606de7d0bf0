// The six-column result list: number, name, creation date, file size, file count, magnet link. A search of
// several sources adds a source column and, when a source gives them, a seeders column after the six; the view
// holds those columns only while they are shown.
#pragma once

#include <gtkmm/liststore.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treeview.h>

#include <array>
#include <string>

#include "app/widgets/utf8.h"

namespace lunvek {

inline constexpr int result_columns = 6;
inline constexpr int magnet_column = 5;
inline constexpr int source_column = 6;
inline constexpr int seeders_column = 7;
inline constexpr int stored_columns = 8;

class ResultList : public Gtk::ScrolledWindow {
  public:
    ResultList();

    Gtk::TreeView& view() { return view_; }

    void clear();
    // Appends a row and returns its 0-based index. `source` and `seeders` are kept whether shown or not.
    int append(const std::array<Utf8, result_columns>& cells, const Utf8& source = {}, const Utf8& seeders = {});
    int row_count() const;
    // Which of the two extra columns the view shows; the magnet column gives up the width they take.
    void show_extra_columns(bool source, bool seeders);
    bool source_column_shown() const { return source_shown_; }
    bool seeders_column_shown() const { return seeders_shown_; }
    // The selected row's index, -1 when none is selected.
    int selected_row() const;
    void select_row(int row);
    // "" for a row or column that does not exist (-1 included); the extra columns' cells whether shown or not.
    Utf8 cell(int row, int column) const;

  private:
    struct Columns : Gtk::TreeModelColumnRecord {
        Columns();
        std::array<Gtk::TreeModelColumn<Glib::ustring>, stored_columns> cells;
    };

    void add_view_column(int column);

    Columns columns_;
    Glib::RefPtr<Gtk::ListStore> store_;
    Gtk::TreeView view_;
    bool source_shown_ = false;
    bool seeders_shown_ = false;
};

}  // namespace lunvek
