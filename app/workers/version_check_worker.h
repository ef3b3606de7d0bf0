// At start-up: asks the update site for the current version date and tells the user about a new one.
#pragma once

#include <memory>

#include "app/context/app_context.h"

namespace lunvek {

inline constexpr char new_version_text[] = "检测到软件有新版本，请下载新版本使用！";
inline constexpr char new_version_caption[] = "软件更新提示！";
// Our own version date: any other eight bytes the update site names are a new version.
inline constexpr char current_version[] = "20150117";

// Worker thread, run once.
void version_check_worker(std::shared_ptr<AppContext> context);

}  // namespace lunvek
