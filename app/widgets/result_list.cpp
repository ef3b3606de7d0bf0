#include "app/widgets/result_list.h"

#include <vector>

#include "search/list_order.h"

namespace lunvek {

namespace {

struct ColumnLayout {
    const char* title;
    int width;
};

constexpr std::array<ColumnLayout, seeders_column + 1> layout{{
    {"序号", 50},
    {"名称", 200},
    {"创建日期", 100},
    {"文件大小", 100},
    {"文件数量", 100},
    {"磁力链", 313},
    {"来源", 100},
    {"做种", 50},
}};

// Where each shown column keeps its sort key: a collation key (text) or a number, and which of them.
struct SortKey {
    bool text;
    int slot;
};

constexpr std::array<SortKey, seeders_column + 1> sort_keys{{
    {false, 0},  // number
    {true, 0},   // name
    {false, 1},  // date
    {false, 2},  // size
    {false, 3},  // file count
    {true, 1},   // magnet link
    {true, 2},   // source
    {false, 4},  // seeders
}};

// A text without a number sorts before every one that has one: the keys themselves are never negative.
double numeric_key(int column, const std::string& text) {
    constexpr double none = -1;
    if (column == 2) {
        const auto key = list_date_key(text);
        return key ? static_cast<double>(*key) : none;
    }
    if (column == 3) {
        return list_size_bytes(text).value_or(none);
    }
    const auto count = list_count(text);
    return count ? static_cast<double>(*count) : none;
}

}  // namespace

// Values for one write of several columns of a row, so a sorted store places the row once, on the final keys.
class ResultList::RowValues {
  public:
    RowValues() {
        // A whole row: its cells and their keys.
        constexpr int most = stored_columns + numeric_keys + text_keys;
        columns_.reserve(most);
        values_.reserve(most);
    }
    RowValues(const RowValues&) = delete;
    RowValues& operator=(const RowValues&) = delete;
    ~RowValues() {
        for (GValue& value : values_) {
            g_value_unset(&value);
        }
    }
    void add_text(int column, const std::string& text) { g_value_set_string(add(column, G_TYPE_STRING), text.c_str()); }
    void add_number(int column, double number) { g_value_set_double(add(column, G_TYPE_DOUBLE), number); }
    int* columns() { return columns_.data(); }
    GValue* values() { return values_.data(); }
    [[nodiscard]] int size() const { return static_cast<int>(values_.size()); }

  private:
    GValue* add(int column, GType type) {
        columns_.push_back(column);
        GValue& value = values_.emplace_back();
        g_value_init(&value, type);
        return &value;
    }

    std::vector<int> columns_;
    std::vector<GValue> values_;
};

ResultList::Columns::Columns() {
    for (auto& column : cells) {
        add(column);
    }
    for (auto& column : numbers) {
        add(column);
    }
    for (auto& column : collation) {
        add(column);
    }
}

ResultList::ResultList() : store_(Gtk::ListStore::create(columns_)), view_(store_) {
    set_shadow_type(Gtk::SHADOW_IN);
    set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
    for (int i = 0; i < sortable_columns; ++i) {
        store_->set_sort_func(i, [this, i](const Gtk::TreeModel::iterator& a, const Gtk::TreeModel::iterator& b) {
            return compare_rows(i, a, b);
        });
    }
    for (int i = 0; i < result_columns; ++i) {
        add_view_column(i);
    }
    view_.set_headers_visible(true);
    view_.set_grid_lines(Gtk::TREE_VIEW_GRID_LINES_BOTH);
    view_.set_fixed_height_mode(true);
    view_.set_enable_search(false);
    view_.set_reorderable(false);
    view_.get_selection()->set_mode(Gtk::SELECTION_SINGLE);
    add(view_);
}

void ResultList::add_view_column(int i) {
    // A list in fixed-height mode takes only columns already of fixed sizing.
    auto* column = Gtk::make_managed<Gtk::TreeViewColumn>(layout[i].title, columns_.cells[i]);
    column->set_sizing(Gtk::TREE_VIEW_COLUMN_FIXED);
    column->set_fixed_width(layout[i].width);
    column->set_resizable(true);
    column->set_reorderable(false);
    column->set_alignment(0.0);
    view_.append_column(*column);
    set_sortable(*column, i);
}

// The header sorts (and a second click reverses) only in a search of several sources; otherwise it stays a
// button that does nothing.
void ResultList::set_sortable(Gtk::TreeViewColumn& column, int index) {
    column.set_sort_column(source_shown_ ? index : -1);
    column.set_clickable(true);  // taking the sort away also takes the button
}

int ResultList::compare_rows(int column, const Gtk::TreeModel::iterator& a, const Gtk::TreeModel::iterator& b) const {
    const SortKey key = sort_keys[static_cast<std::size_t>(column)];
    int order = 0;
    if (key.text) {
        const auto& keys = columns_.collation[static_cast<std::size_t>(key.slot)];
        order = a->get_value(keys).compare(b->get_value(keys));
    } else {
        const auto& keys = columns_.numbers[static_cast<std::size_t>(key.slot)];
        const double left = a->get_value(keys);
        const double right = b->get_value(keys);
        order = (left > right) - (left < right);
    }
    if (order == 0 && column != 0) {
        // Equal keys keep the order the rows came in.
        const double left = a->get_value(columns_.numbers[0]);
        const double right = b->get_value(columns_.numbers[0]);
        order = (left > right) - (left < right);
    }
    return (order > 0) - (order < 0);
}

void ResultList::show_extra_columns(bool source, bool seeders) {
    if (source == source_shown_ && seeders == seeders_shown_) {
        return;
    }
    while (static_cast<int>(view_.get_n_columns()) > result_columns) {
        view_.remove_column(*view_.get_column(result_columns));
    }
    source_shown_ = source;
    seeders_shown_ = seeders;
    for (int i = 0; i < result_columns; ++i) {
        set_sortable(*view_.get_column(i), i);
    }
    // The six columns keep their places and the list its width: the magnet links, long anyway, give way.
    int magnet_width = layout[magnet_column].width;
    if (source) {
        add_view_column(source_column);
        magnet_width -= layout[source_column].width;
    }
    if (seeders) {
        add_view_column(seeders_column);
        magnet_width -= layout[seeders_column].width;
    }
    view_.get_column(magnet_column)->set_fixed_width(magnet_width);
}

void ResultList::clear() {
    store_->clear();
    // Going back to unsorted keeps the rows where the sort put them, so it follows the emptying: the next
    // search's rows stay in the order they arrive.
    store_->set_sort_column(GTK_TREE_SORTABLE_UNSORTED_SORT_COLUMN_ID, Gtk::SORT_ASCENDING);
}

void ResultList::add_cell(RowValues& values, int column, const Utf8& text) const {
    values.add_text(columns_.cells[static_cast<std::size_t>(column)].index(), text.str());
    // Keys only where a header can sort: a list of one source (the source column hidden from its start, as
    // start_listing sets it) never sorts, and its rows cost no more than their texts.
    if (column >= sortable_columns || !source_shown_) {
        return;
    }
    const SortKey key = sort_keys[static_cast<std::size_t>(column)];
    if (key.text) {
        values.add_text(columns_.collation[static_cast<std::size_t>(key.slot)].index(),
                        Glib::ustring(text.str()).collate_key());
    } else {
        values.add_number(columns_.numbers[static_cast<std::size_t>(key.slot)].index(),
                          numeric_key(column, text.str()));
    }
}

int ResultList::append(const std::array<Utf8, result_columns>& cells, const Utf8& source, const Utf8& seeders,
                       const Utf8& download_link) {
    RowValues values;
    for (int i = 0; i < result_columns; ++i) {
        add_cell(values, i, cells[static_cast<std::size_t>(i)]);
    }
    add_cell(values, source_column, source);
    add_cell(values, seeders_column, seeders);
    add_cell(values, download_link_column, download_link);
    // Inserted with all its values at once, the row goes straight to its sorted place.
    GtkTreeIter iter;
    gtk_list_store_insert_with_valuesv(store_->gobj(), &iter, -1, values.columns(), values.values(), values.size());
    GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(store_->gobj()), &iter);
    const int index = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    return index;
}

void ResultList::set_cells_where(int key_column, const Utf8& key, int column, const Utf8& text) {
    if (key_column < 0 || key_column >= stored_columns || column < 0 || column >= stored_columns) {
        return;
    }
    // Found first, written after: a write in the sort column moves its row, and a walk by index would then
    // pass over the row that took its place. A list store's iterators stay valid while rows move.
    std::vector<Gtk::TreeModel::iterator> found;
    for (auto iter = store_->children().begin(); iter; ++iter) {
        Glib::ustring value;
        iter->get_value(key_column, value);
        if (value.raw() == key.view()) {
            found.push_back(iter);
        }
    }
    for (Gtk::TreeModel::iterator& iter : found) {
        write_cell(*iter.gobj(), column, text);
    }
}

void ResultList::write_cell(GtkTreeIter& iter, int column, const Utf8& text) {
    RowValues values;
    add_cell(values, column, text);
    gtk_list_store_set_valuesv(store_->gobj(), &iter, values.columns(), values.values(), values.size());
}

int ResultList::row_count() const {
    return static_cast<int>(store_->children().size());
}

int ResultList::selected_row() const {
    auto selected = const_cast<Gtk::TreeView&>(view_).get_selection()->get_selected();
    if (!selected) {
        return -1;
    }
    return store_->get_path(selected)[0];
}

void ResultList::select_row(int row) {
    if (row < 0 || row >= row_count()) {
        view_.get_selection()->unselect_all();
        return;
    }
    view_.get_selection()->select(Gtk::TreePath(std::to_string(row)));
}

Utf8 ResultList::cell(int row, int column) const {
    if (row < 0 || row >= row_count() || column < 0 || column >= stored_columns) {
        return {};
    }
    auto iter = store_->children()[row];
    Glib::ustring value;
    iter->get_value(column, value);
    return Utf8::from_utf8(value);
}

}  // namespace lunvek
