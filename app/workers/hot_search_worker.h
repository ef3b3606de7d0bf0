// At start-up: the day's popular searches from the search site's home page.
#pragma once

#include <memory>

#include "app/context/app_context.h"

namespace lunvek {

inline constexpr char no_hot_searches_text[] = "今天没有找到热门搜索哦！";

// Worker thread, run once: five keywords in the hot-search label, the first in the keyword box.
void hot_search_worker(std::shared_ptr<AppContext> context);

}  // namespace lunvek
