#include "app/dispatch/waits.h"

#include <glib.h>

#include <chrono>
#include <thread>

#include "app/dispatch/window_thread.h"

namespace lunvek {

void process_pending_input() {
    expect_window_thread();
    if (!on_window_thread()) {
        return;  // checks off: a worker must still never turn the window's loop
    }
    while (g_main_context_pending(nullptr)) {
        g_main_context_iteration(nullptr, FALSE);
    }
}

void wait_dispatching(int milliseconds) {
    expect_window_thread();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    if (!on_window_thread()) {  // checks off: as above, the worker only sleeps
        std::this_thread::sleep_until(deadline);
        return;
    }
    // Wake at least every 10 ms so the deadline is kept even when no event arrives.
    while (std::chrono::steady_clock::now() < deadline) {
        GSource* tick = g_timeout_source_new(10);
        g_source_set_callback(
            tick, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(tick, nullptr);
        g_main_context_iteration(nullptr, TRUE);
        g_source_destroy(tick);
        g_source_unref(tick);
    }
}

}  // namespace lunvek
