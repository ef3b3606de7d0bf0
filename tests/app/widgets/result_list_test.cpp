// The result list sorted by a header in a search of several sources: rows added or rewritten while it is
// sorted take their sorted places, and every operation addresses rows in the order shown.
#include "app/widgets/result_list.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/app/gui_support.h"

namespace lunvek::testing {
namespace {

class ResultListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(toolkit_ready()) << "these tests need an X display (run them under scripts/with-display)";
        list_ = std::make_unique<ResultList>();
        list_->show_extra_columns(true, true);
    }
    // Row `n` of the arrival order, its download link naming it.
    int add(int n, const std::string& size, const std::string& files = "1") {
        return list_->append({Utf8::from_utf8(std::to_string(n)), Utf8::from_utf8("row " + std::to_string(n)),
                              "2020-01-02", Utf8::from_utf8(size), Utf8::from_utf8(files), "magnet:?xt=urn:btih:x"},
                             "indexer", "", Utf8::from_utf8("http://127.0.0.1/" + std::to_string(n)));
    }
    std::vector<std::string> column(int index) {
        std::vector<std::string> texts;
        for (int row = 0; row < list_->row_count(); ++row) {
            texts.push_back(list_->cell(row, index).str());
        }
        return texts;
    }
    Gtk::TreeViewColumn& header(int index) { return *list_->view().get_column(index); }

    std::unique_ptr<ResultList> list_;
};

TEST_F(ResultListTest, RowsAddedOrRewrittenWhileSortedTakeTheirPlaceAndAreAddressedAsShown) {
    add(1, "1.20 GB", "10");
    add(2, "900.00 MB", "9");
    add(3, "unknown", "100");
    add(4, "3.00 KB", "0");
    header(3).clicked();
    EXPECT_EQ(column(0), (std::vector<std::string>{"3", "4", "2", "1"}));

    // A new row goes to its sorted place, and its index says where; a second size without bytes follows the
    // first one, in arrival order.
    EXPECT_EQ(add(5, "1.00 MB"), 2);
    EXPECT_EQ(add(6, ""), 1);
    EXPECT_EQ(column(3), (std::vector<std::string>{"unknown", "", "3.00 KB", "1.00 MB", "900.00 MB", "1.20 GB"}));
    EXPECT_EQ(list_->cell(2, download_link_column).str(), "http://127.0.0.1/4");

    // Selection and cells follow the shown order, and the selection follows its row when the row moves.
    list_->select_row(3);
    EXPECT_EQ(list_->selected_row(), 3);
    EXPECT_EQ(list_->cell(list_->selected_row(), 0).str(), "5");
    list_->set_cells_where(download_link_column, "http://127.0.0.1/5", 3, "10.00 GB");
    EXPECT_EQ(column(0), (std::vector<std::string>{"3", "6", "4", "2", "1", "5"}));
    EXPECT_EQ(list_->selected_row(), 5);
    EXPECT_EQ(list_->cell(5, download_link_column).str(), "http://127.0.0.1/5");
    list_->set_cells_where(download_link_column, "http://127.0.0.1/3", download_link_column, "http://127.0.0.1/new");
    EXPECT_EQ(list_->cell(0, download_link_column).str(), "http://127.0.0.1/new");
    EXPECT_EQ(list_->cell(0, 0).str(), "3");
    list_->set_cells_where(download_link_column, "http://127.0.0.1/3", 3, "1 B");  // no row has it any more
    list_->set_cells_where(download_link_column, "http://127.0.0.1/new", stored_columns, "1 B");
    list_->set_cells_where(download_link_column, "http://127.0.0.1/new", -1, "1 B");
    list_->set_cells_where(stored_columns, "http://127.0.0.1/new", 3, "1 B");
    list_->set_cells_where(-1, "http://127.0.0.1/new", 3, "1 B");
    EXPECT_EQ(list_->row_count(), 6);
    EXPECT_EQ(column(3).front(), "unknown");

    // Reversed, new rows still land in place.
    header(3).clicked();
    EXPECT_EQ(add(7, "2.00 GB"), 1);
    EXPECT_EQ(column(3),
              (std::vector<std::string>{"10.00 GB", "2.00 GB", "1.20 GB", "900.00 MB", "3.00 KB", "", "unknown"}));

    // File counts as numbers: "9" before "10", though not as texts.
    header(4).clicked();
    EXPECT_EQ(column(4), (std::vector<std::string>{"0", "1", "1", "1", "9", "10", "100"}));
}

TEST_F(ResultListTest, ClearingASortedListListsTheNextRowsAsTheyCome) {
    add(1, "5.00 GB");
    add(2, "1.00 KB");
    header(3).clicked();
    ASSERT_EQ(column(0), (std::vector<std::string>{"2", "1"}));
    list_->clear();
    EXPECT_FALSE(header(3).get_sort_indicator());
    EXPECT_EQ(add(1, "5.00 GB"), 0);
    EXPECT_EQ(add(2, "1.00 KB"), 1);
    EXPECT_EQ(add(3, "2.00 GB"), 2);
    EXPECT_EQ(column(0), (std::vector<std::string>{"1", "2", "3"}));
}

}  // namespace
}  // namespace lunvek::testing
