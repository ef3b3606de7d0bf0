// The busy animation of a search: its own thread, so the status label keeps changing while the search
// worker waits on the network.
#pragma once

#include <memory>

#include "app/context/app_context.h"

namespace lunvek {

inline constexpr char busy_status_text[] = "搜索器正在努力搜索中，请稍等！";

// Animation thread: the busy text in a new random colour every cycle until the list is complete.
void status_animation(std::shared_ptr<AppContext> context);

}  // namespace lunvek
