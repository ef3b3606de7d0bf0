// The busy animation of a search: its own thread, so the status label keeps changing while the search
// worker waits on the network.
#pragma once

#include <memory>

#include "app/context/app_context.h"
#include "app/context/search_run.h"

namespace lunvek {

inline constexpr char busy_status_text[] = "搜索器正在努力搜索中，请稍等！";

// Animation thread: the busy text in a new random colour every cycle until `run`'s list is complete, a later
// search took its place, or the window went.
void status_animation(const std::shared_ptr<AppContext>& context, const std::shared_ptr<SearchRun>& run);

}  // namespace lunvek
