// The window's edge: code page 936 text reaches a widget only through to_display, and a UTF-8 literal or a
// widget's text reaches the text layer only through from_display.
#include "app/display/utf8.h"

#include <gtest/gtest.h>

#include <array>
#include <concepts>
#include <string>
#include <type_traits>
#include <utility>

#include "app/widgets/message_box.h"
#include "app/window/main_window.h"
#include "app/workers/search_worker.h"
#include "text/encoding.h"

namespace lunvek {
namespace {

// Each asks whether a value of type `Shown` is accepted where the window takes display text. Templates, so
// that a rejected call is an answer and not a compile error.
template <typename Shown>
constexpr bool label_takes = requires(TextLabel& label, Shown shown) {
    label.set_text(shown);
};
template <typename Shown>
constexpr bool keyword_box_takes = requires(KeywordBox& box, Shown shown) {
    box.set_text(shown);
};
template <typename Shown>
constexpr bool status_takes = requires(MainWindow& window, Shown shown) {
    window.show_status(shown, 0);
};
template <typename Shown>
constexpr bool message_box_takes = requires(MessageBoxes& boxes, Shown shown) {
    boxes.show(shown, shown, false);
};
template <typename Shown>
constexpr bool result_list_takes = requires(ResultList& list, std::array<Shown, result_columns> row) {
    list.append(row);
};

// Whether the array that `array()` names becomes Utf8 as it is. The constructor runs at compile time; here
// it runs in a template argument, where an array the compiler cannot read is an answer, not a compile error.
// (That an ordinary call refuses such an array, no trait can tell: utf8_from_array.cpp asks the compiler.)
template <auto array>
constexpr bool utf8_from = requires {
    typename std::bool_constant<(Utf8(array()), true)>;
};

// What the box hands out, through its own accessor or one the toolkit's entry would add.
template <typename Out, typename Box = KeywordBox>
constexpr bool keyword_box_gives = std::is_convertible_v<decltype(std::declval<Box&>().text()), Out> ||
                                   requires(Box& box) {
    { box.get_text() } -> std::convertible_to<Out>;
};

// Arrays filled while the program runs, here with code page 936 bytes ("你好"); const or not, the compiler
// cannot see what they hold.
char runtime_bytes[] = "\xC4\xE3\xBA\xC3";
const char runtime_const_bytes[] = "\xC4\xE3\xBA\xC3";
constexpr char unterminated[] = {'o', 'k'};
constexpr char zero_before_the_end[] = {'o', 'k', '\0', '!'};

// Checked when this file compiles: a regression here is a build failure, not a failing test.
static_assert(!std::is_convertible_v<Text, Utf8> && !std::is_constructible_v<Utf8, Text>);
static_assert(!std::is_convertible_v<Utf8, Text> && !std::is_constructible_v<Text, Utf8>);
// A pointer may hold code page 936 bytes; only an array literal from our UTF-8 sources passes as is.
static_assert(!std::is_convertible_v<const char*, Utf8>);
static_assert(std::is_convertible_v<decltype("搜索"), Utf8>);
static_assert(utf8_from<[]() -> auto& { return "搜索"; }>);
static_assert(utf8_from<[]() -> auto& { return ""; }>);
static_assert(utf8_from<[]() -> auto& { return default_caption; }>);  // a constexpr array is a literal's copy
static_assert(!utf8_from<[]() -> auto& { return runtime_bytes; }>);
static_assert(!utf8_from<[]() -> auto& { return runtime_const_bytes; }>);
// Not strings: read up to a zero byte, one would be read past its end, the other cut short.
static_assert(!utf8_from<[]() -> auto& { return unterminated; }>);
static_assert(!utf8_from<[]() -> auto& { return zero_before_the_end; }>);

// The box's text comes out as Utf8 only: neither as the toolkit's string nor as bytes that pass for Text.
static_assert(keyword_box_gives<Utf8>);
static_assert(!keyword_box_gives<Glib::ustring> && !keyword_box_gives<std::string>);
static_assert(!std::is_convertible_v<KeywordBox&, Gtk::Entry&>);  // nor through the entry's buffer or layout

// The toolkit's own setters would take any std::string: the window's widgets do not.
static_assert(label_takes<Utf8> && !label_takes<Text>);
static_assert(keyword_box_takes<Utf8> && !keyword_box_takes<Text>);
static_assert(status_takes<Utf8> && !status_takes<Text>);
static_assert(message_box_takes<Utf8> && !message_box_takes<Text>);
static_assert(result_list_takes<Utf8> && !result_list_takes<Text>);

TEST(DisplayText, MessagesCarryCodePage936EchoesConverted) {
    const Text echo = utf8_to_ansi("电影 合集");
    ASSERT_NE(echo, "电影 合集");  // the echo really is in code page 936 here
    EXPECT_EQ(no_results_text(echo), Utf8("很抱歉, 没有找到有关  电影 合集  的结果。"));
    EXPECT_EQ(from_display(to_display(echo)), echo);
    EXPECT_EQ(final_status_text(1234), Utf8("亲，已搜索完毕！  共找到  1234  个内容。"));
}

}  // namespace
}  // namespace lunvek
