// One search on worker threads: the page loop fills the result list through the window's SearchWindow, and
// the busy animation (status_animation.h) runs beside it.
#pragma once

#include <memory>

#include "app/widgets/colour.h"
#include "app/widgets/utf8.h"
#include "app/workers/app_context.h"
#include "text/text.h"

namespace lunvek {

inline constexpr char empty_keyword_text[] = "请输入你想要查找的资源名字！";
inline constexpr char search_box_caption[] = "亲爱的朋友！：";
inline constexpr int final_status_colour = rgb(255, 0, 0);

// Any thread: starts a search worker. False when no thread could be started; nothing has changed then (no
// busy state, no cleared list).
[[nodiscard]] bool start_search(std::shared_ptr<AppContext> context);

// Worker thread: fetches up to 20 result pages and posts one row per result, then the final count.
void search_worker(std::shared_ptr<AppContext> context);

// The status text after a search that added `rows` rows.
Utf8 final_status_text(int rows);

// The message for a result page that found nothing; `echo` is the keyword as the page repeats it.
Utf8 no_results_text(const Text& echo);

}  // namespace lunvek
