// A click on a row that has no magnet but a download link: the link is fetched on a worker thread of its
// own, and the window gets the magnet it gave, or why there is none, through its dispatcher.
#pragma once

#include <memory>
#include <string>

#include "app/context/app_context.h"
#include "app/display/utf8.h"
#include "search/download_link.h"

namespace lunvek {

// Told when a download link gave no magnet; the short word of search/download_link.h follows it.
inline constexpr char no_link_magnet_text[] = "未能从这一行的下载链接取得磁力链：";

// Any thread: fetches `link` (UTF-8, as the row holds it) and hands the outcome to the search window's
// show_link_magnet with `use`. False when no thread could be started; nothing was asked then.
[[nodiscard]] bool start_link_fetch(std::shared_ptr<AppContext> context, std::string link, LinkUse use);

// What the user reads for a link that gave no magnet.
Utf8 link_failure_message(const LinkMagnet& result);

}  // namespace lunvek
