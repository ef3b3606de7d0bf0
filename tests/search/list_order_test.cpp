// The sort keys of the list's size, date and count texts: the forms both kinds of source write, the
// mixed units a text sort gets wrong, and the texts that have no key (they sort first).
#include "search/list_order.h"

#include <gtest/gtest.h>

#include "search/torznab_page.h"

namespace lunvek {
namespace {

TEST(ListOrder, SizesReadBackAsBytesInEveryUnitAndNothingElse) {
    const struct {
        const char* text;
        std::optional<double> bytes;
    } cases[] = {
        {"512 B", 512.0},
        {"0 B", 0.0},
        {"1.00 KB", 1024.0},
        {"700.0 MB", 700.0 * 1024 * 1024},
        {"5.25 GB", 5.25 * 1024 * 1024 * 1024},
        {"2.50 TB", 2.5 * 1024 * 1024 * 1024 * 1024},
        {"1.00 EB", 1024.0 * 1024 * 1024 * 1024 * 1024 * 1024},
        {"12mb", 12.0 * 1024 * 1024},  // letter case and the space do not matter
        {"", std::nullopt},
        {"unknown", std::nullopt},
        {"5.25", std::nullopt},
        {"5.25 XB", std::nullopt},
        {"5.25 GBs", std::nullopt},
        {".5 GB", std::nullopt},
        {"5. GB", std::nullopt},
        {"1.2.3 GB", std::nullopt},
        {"-1 GB", std::nullopt},
        {"1e3 MB", std::nullopt},
        {"inf GB", std::nullopt},
        {"1,5 GB", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(list_size_bytes(c.text), c.bytes) << '"' << c.text << '"';
    }
    // What the Torznab rows show reads back to within the two decimals it keeps, across the unit steps.
    for (std::uint64_t bytes : {1023ULL, 1024ULL, 943718400ULL, 1288490189ULL, 5637144576ULL, 1ULL << 41}) {
        const auto read = list_size_bytes(list_size_text(bytes));
        ASSERT_TRUE(read) << list_size_text(bytes);
        EXPECT_NEAR(*read, static_cast<double>(bytes), static_cast<double>(bytes) * 0.005) << list_size_text(bytes);
    }
    // Ordered as bytes where the texts order the other way.
    EXPECT_LT(list_size_bytes("900.00 MB"), list_size_bytes("1.20 GB"));
    EXPECT_LT(list_size_bytes("1023 B"), list_size_bytes("1.00 KB"));
}

TEST(ListOrder, DatesWithOrWithoutATimeOrderAsMomentsAndOddTextsHaveNoKey) {
    const struct {
        const char* text;
        std::optional<std::int64_t> key;
    } cases[] = {
        {"2013-11-14", 20131114000000},
        {"2013-11-14 08:30", 20131114083000},
        {"2013-11-14 23:59:59", 20131114235959},
        {"2024-02-29", 20240229000000},
        {"", std::nullopt},
        {"2013-11-1", std::nullopt},
        {"2013/11/14", std::nullopt},
        {"2013-13-01", std::nullopt},
        {"2013-00-10", std::nullopt},
        {"2013-04-31", std::nullopt},
        {"2013-11-14T08:30", std::nullopt},
        {"2013-11-14 24:00", std::nullopt},
        {"2013-11-14 08:3", std::nullopt},
        {"2013-11-14 08:30:", std::nullopt},
        {"20x3-11-14", std::nullopt},
        {"Thu, 14 Nov 2013", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(list_date_key(c.text), c.key) << '"' << c.text << '"';
    }
    EXPECT_LT(list_date_key("2013-11-14"), list_date_key("2013-11-14 00:00:01"));
    EXPECT_LT(list_date_key("2013-11-14 23:59"), list_date_key("2013-11-15"));
}

TEST(ListOrder, CountsAreDecimalDigitsOnly) {
    const struct {
        const char* text;
        std::optional<std::int64_t> count;
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"9007199254740993", 9007199254740993},
        {"", std::nullopt},
        {"-3", std::nullopt},
        {"+3", std::nullopt},
        {"3.5", std::nullopt},
        {"12 ", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(list_count(c.text), c.count) << '"' << c.text << '"';
    }
}

}  // namespace
}  // namespace lunvek
