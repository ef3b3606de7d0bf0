#include "app/workers/search_worker.h"

#include <glibmm/ustring.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

#include "app/dispatch/window_thread.h"
#include "app/dispatch/worker_threads.h"
#include "app/workers/status_animation.h"
#include "search/search_runner.h"
#include "search/sources.h"

namespace lunvek {

namespace {

// What one search hands the window, posted through its dispatcher and dropped once a later search took its
// place. Worker threads (one call at a time).
class WindowSearchSink final : public SearchSink {
  public:
    WindowSearchSink(std::shared_ptr<AppContext> context, std::shared_ptr<SearchRun> run)
        : context_(std::move(context)), run_(std::move(run)) {}

    // The keyword box's text, read on the window thread; nothing once the window is gone or this search stopped.
    std::optional<Text> keyword() override {
        return context_->ui.call<std::optional<Text>>(
            [this]() -> std::optional<Text> {
                if (run_->stopped() || context_->search_window == nullptr) {
                    return std::nullopt;
                }
                return from_display(context_->search_window->keyword());
            },
            std::nullopt);
    }

    bool listening() override { return !context_->ui.closed() && !run_->stopped(); }

    // The box's own UTF-8 while it still holds that keyword; what the user typed next is not this search's.
    std::string typed_keyword(const Text& keyword) override {
        const std::optional<std::string> typed = context_->ui.call<std::optional<std::string>>(
            [this]() -> std::optional<std::string> {
                if (context_->search_window == nullptr) {
                    return std::nullopt;
                }
                return context_->search_window->keyword().str();
            },
            std::nullopt);
        if (typed && from_display(Utf8::from_utf8(*typed)) == keyword) {
            return *typed;
        }
        return SearchSink::typed_keyword(keyword);
    }

    void begin(const std::vector<std::string>& names) override {
        auto shown = std::make_shared<std::vector<Utf8>>();
        for (const std::string& name : names) {
            shown->push_back(Utf8::from_utf8(name));
        }
        names_ = std::move(shown);
        post_to_search_window(context_, run_, [count = static_cast<int>(names.size())](SearchWindow& window) {
            window.start_listing(count);
        });
    }

    void add_rows(const std::vector<SourceRow>& rows) override {
        post_to_search_window(context_, run_,
                              [rows, names = names_](SearchWindow& window) { window.append_results(rows, *names); });
    }

    // Waits until the user closed the box (or the window went); a search stopped by then shows none.
    void no_results(const Text& echo) override {
        expect_worker_thread();
        context_->ui.ask<bool>(
            [context = context_.get(), run = run_,
             text = no_results_text(echo)](const std::function<void(bool)>& reply) {
                if (SearchWindow* window = context->search_window; window != nullptr && !run->stopped()) {
                    window->show_message(text, search_box_caption, [reply] { reply(true); });
                }
            },
            false);
    }

    // The final status, posted late enough that no busy text of the animation lands after it.
    void finished(int rows, const std::vector<SourceFailure>& failed) override {
        expect_worker_thread();  // it sleeps
        run_->search_done_flag = 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(context_->settings.final_status_delay_ms));
        post_to_search_window(
            context_, run_,
            [text = final_status_text(rows, failed), details = failed_sources_text(failed)](SearchWindow& window) {
                window.show_status(text, final_status_colour);
                if (!details.empty()) {
                    window.show_status_details(details);
                }
            });
    }

  private:
    std::shared_ptr<AppContext> context_;
    std::shared_ptr<SearchRun> run_;
    std::shared_ptr<const std::vector<Utf8>> names_ = std::make_shared<std::vector<Utf8>>();
};

// Worker thread: the sources the next search asks, a problem of the file or of a site's definition told once
// in a box that leaves the window and the search going.
SearchSources sources_for_search(const std::shared_ptr<AppContext>& context) {
    const AppSettings& settings = context->settings;
    if (settings.sources_file.empty()) {
        return enabled_sources(Sources{}, settings.search_base, {});
    }
    const SourcesRead read = read_sources(settings.sources_file);
    SearchSources sources = enabled_sources(read.sources, settings.search_base, settings.site_folders);
    std::string problem = read.problem.empty() ? "" : read.problem + "\n" + settings.sources_file;
    for (const std::string& site_problem : sources.problems) {
        problem += (problem.empty() ? "" : "\n") + site_problem;
    }
    if (context->told_sources_problem.exchange(problem) != problem && !problem.empty()) {
        post_to_window(context, &AppContext::search_window, [text = Utf8::from_utf8(problem)](SearchWindow& window) {
            window.show_message(text, sources_caption, [] {});
        });
    }
    return sources;
}

}  // namespace

Utf8 final_status_text(int rows) {
    return "亲，已搜索完毕！  共找到  " + to_display(number_to_text(rows)) + "  个内容。";
}

Utf8 final_status_text(int rows, const std::vector<SourceFailure>& failed) {
    Utf8 text = final_status_text(rows);
    if (failed.empty()) {
        return text;
    }
    // The names as far as the label has room after the count; the tooltip has them all, with their words.
    constexpr Glib::ustring::size_type room = 24;
    Glib::ustring names;
    for (const SourceFailure& failure : failed) {
        names += (names.empty() ? "" : "、") + failure.name;
    }
    if (names.size() > room) {
        names = names.substr(0, room - 1) + "…";
    }
    return text + "  未能搜索：" + Utf8::from_utf8(names.raw());
}

Utf8 failed_sources_text(const std::vector<SourceFailure>& failed) {
    std::string text;
    for (const SourceFailure& failure : failed) {
        text += (text.empty() ? "" : "\n") + failure.name + "：" + failure.word;
    }
    return Utf8::from_utf8(text);
}

Utf8 no_results_text(const Text& echo) {
    return "很抱歉, 没有找到有关  " + to_display(echo) + "  的结果。";
}

bool start_search(std::shared_ptr<AppContext> context, std::shared_ptr<SearchRun> run) {
    return start_worker([context = std::move(context), run = std::move(run)] { search_worker(context, run); });
}

void search_worker(const std::shared_ptr<AppContext>& context, const std::shared_ptr<SearchRun>& run) {
    expect_worker_thread();
    // The animation is decoration only: without a thread for it the search runs all the same.
    std::ignore = start_worker([context, run] { status_animation(context, run); });
    const SearchSources sources = sources_for_search(context);
    if (sources.sources.empty()) {
        // Nothing to ask: said at every search, as the user chose it and every search ends empty.
        post_to_search_window(
            context, run,
            [text = Utf8::from_utf8(no_enabled_source_text + ("\n" + context->settings.sources_file))](
                SearchWindow& window) { window.show_message(text, sources_caption, [] {}); });
    }
    WindowSearchSink sink(context, run);
    run_search(sources.sources, sink);
}

}  // namespace lunvek
