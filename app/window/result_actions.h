// What a click on the result list does with a row's magnet link. Window thread.
#pragma once

#include <string>

#include "app/display/utf8.h"
#include "app/widgets/html_viewer.h"
#include "app/widgets/result_list.h"
#include "search/download_link.h"

namespace lunvek {

class MainWindow;

inline constexpr char no_magnet_handler_text[] =
    "没有找到能打开磁力链的下载程序，磁力链已复制到剪贴板，可以粘贴到下载程序中使用。";

// Hands the selected row's link to the hidden HTML viewer, which passes magnet links to the desktop.
void handle_result_double_click(const ResultList& list, HtmlViewer& viewer);
// Puts the selected row's link on the clipboard (and the primary selection); the press has selected the row
// under the pointer by then.
void handle_result_right_click(const ResultList& list);
// No program took a magnet link: the user gets it on the clipboard and is told so.
void handle_magnet_without_handler(MainWindow& window, const std::string& link);

// Told when a download link gave no magnet; the short word of search/download_link.h follows it.
inline constexpr char no_link_magnet_text[] = "未能从这一行的下载链接取得磁力链：";
// What the user reads for a click on a row whose download link gave no magnet.
Utf8 link_failure_message(const LinkMagnet& result);

// CLIPBOARD and PRIMARY.
void put_on_clipboard(const Utf8& text);

}  // namespace lunvek
