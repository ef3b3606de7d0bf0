// One search on worker threads: the runner (search/search_runner.h) asks the sources and fills the result list
// through the window's SearchWindow, and the busy animation (status_animation.h) runs beside it.
#pragma once

#include <memory>
#include <vector>

#include "app/context/app_context.h"
#include "app/context/search_run.h"
#include "app/display/colour.h"
#include "app/display/utf8.h"
#include "search/source.h"
#include "text/text.h"

namespace lunvek {

inline constexpr char empty_keyword_text[] = "请输入你想要查找的资源名字！";
inline constexpr char search_box_caption[] = "亲爱的朋友！：";
inline constexpr int final_status_colour = rgb(255, 0, 0);
// The caption of what is told about the sources file.
inline constexpr char sources_caption[] = "搜索源：";
// Told when the sources file leaves every source out.
inline constexpr char no_enabled_source_text[] = "sources.toml enables no source: there is nothing to search";

// Any thread: starts a worker for `run`. False when no thread could be started; nothing has changed then (no
// busy state, no cleared list).
[[nodiscard]] bool start_search(std::shared_ptr<AppContext> context, std::shared_ptr<SearchRun> run);

// Worker thread: reads the sources file and asks its sources (the built-in site alone without one, up to 20
// result pages and one row at a time), each page's rows posted as it comes, then the final count.
void search_worker(const std::shared_ptr<AppContext>& context, const std::shared_ptr<SearchRun>& run);

// The status text after a search that added `rows` rows.
Utf8 final_status_text(int rows);
// The same after a search of several sources: the names of those that failed follow the count, cut to fit.
Utf8 final_status_text(int rows, const std::vector<SourceFailure>& failed);
// The status tooltip naming each failed source with its word, a line each; "" when none failed.
Utf8 failed_sources_text(const std::vector<SourceFailure>& failed);

// The message for a result page that found nothing; `echo` is the keyword as the page repeats it.
Utf8 no_results_text(const Text& echo);

}  // namespace lunvek
