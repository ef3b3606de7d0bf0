#include "app/workers/search_worker.h"

#include <chrono>
#include <optional>
#include <thread>
#include <tuple>

#include "app/dispatch/worker_threads.h"
#include "app/workers/globals.h"
#include "app/workers/status_animation.h"
#include "search/search_loop.h"

namespace lunvek {

namespace {

// What a search hands the window, posted through its dispatcher. Worker thread.
class WindowSearchSink : public SearchSink {
  public:
    explicit WindowSearchSink(std::shared_ptr<AppContext> context) : context_(std::move(context)) {}

    // The keyword box's text, read on the window thread; nothing once the window is gone.
    std::optional<Text> keyword() override {
        return context_->ui.call<std::optional<Text>>(
            [&context = *context_]() -> std::optional<Text> {
                if (context.search_window == nullptr) {
                    return std::nullopt;
                }
                return from_display(context.search_window->keyword());
            },
            std::nullopt);
    }

    // Waits until the user closed the box (or the window went).
    void no_results(const Text& echo) override {
        show_message_and_wait(*context_, &AppContext::search_window, no_results_text(echo), search_box_caption);
    }

    void clear_rows() override {
        post_to_window(context_, &AppContext::search_window, [](SearchWindow& window) { window.clear_results(); });
    }

    void add_row(const ResultRow& row) override {
        post_to_window(context_, &AppContext::search_window,
                       [row](SearchWindow& window) { window.append_result(row); });
    }

    void finished(int rows) override {
        search_done_flag = 1;
        // Longer than one animation cycle, so the animation's last busy text cannot land after the final one.
        std::this_thread::sleep_for(std::chrono::milliseconds(context_->settings.final_status_delay_ms));
        post_to_window(context_, &AppContext::search_window, [text = final_status_text(rows)](SearchWindow& window) {
            window.show_status(text, final_status_colour);
        });
    }

  private:
    std::shared_ptr<AppContext> context_;
};

}  // namespace

Utf8 final_status_text(int rows) {
    return "亲，已搜索完毕！  共找到  " + to_display(number_to_text(rows)) + "  个内容。";
}

Utf8 no_results_text(const Text& echo) {
    return "很抱歉, 没有找到有关  " + to_display(echo) + "  的结果。";
}

bool start_search(std::shared_ptr<AppContext> context) {
    return start_worker([context = std::move(context)] { search_worker(context); });
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the worker's own reference keeps the context alive
void search_worker(std::shared_ptr<AppContext> context) {
    std::ignore = start_worker([context] { status_animation(context); });  // the animation is decoration only
    WindowSearchSink sink(context);
    run_search(context->settings.search_base, sink);
}

}  // namespace lunvek
