// A click on a row that has no magnet but a download link: the link is fetched on a worker thread of its
// own, and the window gets the magnet it gave, or why there is none, through its dispatcher.
#pragma once

#include <memory>
#include <string>

#include "app/context/app_context.h"

namespace lunvek {

// Any thread: fetches `link` (UTF-8, as the row holds it) and hands the outcome to the search window's
// show_link_magnet with `use`. False when no thread could be started; nothing was asked then.
[[nodiscard]] bool start_link_fetch(std::shared_ptr<AppContext> context, std::string link, LinkUse use);

}  // namespace lunvek
