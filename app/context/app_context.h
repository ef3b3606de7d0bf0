// What the workers of one main window, or of the Sources dialog, share: the sites, the hand-off to the window
// thread, and the window as each worker sees it. Workers hold it by shared_ptr, so a worker that outlives its
// window still finds a closed dispatcher instead of freed memory.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/context/app_settings.h"
#include "app/context/search_window.h"
#include "app/context/sources_window.h"
#include "app/context/startup_window.h"
#include "app/dispatch/ui_dispatch.h"
#include "app/dispatch/window_thread.h"
#include "app/display/utf8.h"

namespace lunvek {

// A text that threads replace one at a time.
class SharedText {
  public:
    // Puts `text` in place and returns what was there.
    std::string exchange(std::string text) {
        std::lock_guard lock(mutex_);
        text_.swap(text);
        return text;
    }

  private:
    std::mutex mutex_;
    std::string text_;
};

struct AppContext {
    explicit AppContext(AppSettings app_settings) : settings(std::move(app_settings)) {}

    const AppSettings settings;
    UiDispatch ui;
    // Window thread only: set by the main window when it is built, null once it is gone.
    SearchWindow* search_window = nullptr;
    StartupWindow* startup_window = nullptr;
    // Window thread only: set by the Sources dialog, null once it is gone.
    SourcesWindow* sources_window = nullptr;
    // Search workers: the last problem of the sources file the user was shown. The file is read at every
    // search, and its problem is told once, not at every search until it is mended.
    SharedText told_sources_problem;
};

// Runs `update` with the window as `which` names it, on the window thread, in the order of posting;
// dropped once the window is gone. Any thread.
template <typename Window, typename Update>
void post_to_window(const std::shared_ptr<AppContext>& context, Window* AppContext::*which, Update update) {
    context->ui.post([weak = std::weak_ptr<AppContext>(context), which, update = std::move(update)]() mutable {
        if (auto alive = weak.lock(); alive && (*alive).*which != nullptr) {
            update(*((*alive).*which));
        }
    });
}

// Worker thread: the window shows a message box and only this worker waits until the user closed it; the
// window stays usable meanwhile. False when the window went away first.
template <typename Window>
bool show_message_and_wait(AppContext& context, Window* AppContext::*which, const Utf8& text, const Utf8& caption) {
    expect_worker_thread();
    return context.ui.ask<bool>(
        [&context, which, text, caption](const std::function<void(bool)>& reply) {
            if (Window* window = context.*which) {
                window->show_message(text, caption, [reply] { reply(true); });
            }
        },
        false);
}

}  // namespace lunvek
