#include "app/workers/status_animation.h"

#include <chrono>
#include <random>
#include <thread>

#include "app/dispatch/window_thread.h"
#include "app/display/colour.h"

namespace lunvek {

namespace {

constexpr int max_cycles = 1000;

}  // namespace

void status_animation(const std::shared_ptr<AppContext>& context, const std::shared_ptr<SearchRun>& run) {
    expect_worker_thread();
    auto ticks =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    std::mt19937 random(static_cast<unsigned>(ticks.count()));
    std::uniform_int_distribution<int> channel(0, 255);
    for (int cycle = 0; cycle < max_cycles; ++cycle) {
        if (run->search_done_flag != 0 || run->stopped() || context->ui.closed()) {
            return;  // the remaining cycles would pass without doing anything
        }
        const int red = channel(random);
        const int green = channel(random);
        const int blue = channel(random);
        post_to_search_window(context, run, [colour = rgb(red, green, blue)](SearchWindow& window) {
            window.show_status(busy_status_text, colour);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(context->settings.animation_period_ms));
    }
}

}  // namespace lunvek
