// The program's message boxes: question icon, one OK button, no owner window, caption "信息：" unless
// another is given.
#pragma once

#include "app/widgets/utf8.h"
#include "app/workers/app_context.h"

namespace lunvek {

inline constexpr char default_caption[] = "信息：";

// From a worker thread: the window thread shows the box and only the calling worker waits until it is
// closed; the main window stays usable. Returns true when the user closed it, false when the window went
// away first. From the window thread: shows the box modal for our windows and returns true at once.
bool show_message_box(AppContext& context, const Utf8& text, const Utf8& caption = default_caption);

}  // namespace lunvek
