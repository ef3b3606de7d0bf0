#include "app/workers/search_worker.h"

#include <optional>
#include <tuple>

#include "app/dispatch/waits.h"
#include "app/dispatch/worker_threads.h"
#include "app/widgets/message_box.h"
#include "app/widgets/utf8.h"
#include "app/window/main_window.h"
#include "app/workers/globals.h"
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
                if (!context.window) {
                    return std::nullopt;
                }
                return from_display(context.window->keyword_box.text());
            },
            std::nullopt);
    }

    // Waits until the user closed the box (or the window went).
    void no_results(const Text& echo) override {
        show_message_box(*context_, no_results_text(echo), search_box_caption);
    }

    void clear_rows() override {
        post_to_window(context_, [](MainWindow& window) { window.result_list.clear(); });
    }

    // Numbered by its place in the list when it lands there: two searches running at once share the list.
    void add_row(const ResultRow& row) override {
        post_to_window(context_, [row](MainWindow& window) {
            window.result_list.append({to_display(number_to_text(window.result_list.row_count() + 1)),
                                       to_display(row.name), to_display(row.created), to_display(row.size),
                                       to_display(row.file_count), to_display(row.link)});
        });
    }

    void finished(int rows) override {
        search_done_flag = 1;
        // Longer than one animation cycle, so the animation's last busy text cannot land after the final one.
        wait_dispatching(context_->settings.final_status_delay_ms);
        post_to_window(context_, [text = final_status_text(rows)](MainWindow& window) {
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

void handle_search_click(MainWindow& window) {
    search_done_flag = 0;
    if (window.keyword_box.text().empty()) {
        show_message_box(*window.context(), empty_keyword_text, search_box_caption);
        return;
    }
    std::shared_ptr<AppContext> context = window.context();
    // Without a thread nothing has changed yet (no busy state, no cleared list): the click just does nothing.
    std::ignore = start_worker([context] { search_worker(context); });
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the worker's own reference keeps the context alive
void search_worker(std::shared_ptr<AppContext> context) {
    std::ignore = start_worker([context] { status_animation(context); });  // the animation is decoration only
    WindowSearchSink sink(context);
    run_search(context->settings.search_base, sink);
}

}  // namespace lunvek
