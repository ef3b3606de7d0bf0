#include "app/workers/search_worker.h"

#include <glibmm/ustring.h>

#include <chrono>
#include <optional>
#include <thread>
#include <tuple>

#include "app/dispatch/worker_threads.h"
#include "app/workers/globals.h"
#include "app/workers/status_animation.h"
#include "search/search_loop.h"
#include "search/source_search.h"
#include "search/sources.h"
#include "search/torznab_page.h"

namespace lunvek {

namespace {

// The keyword box's text, read on the window thread; nothing once the window is gone. Worker thread.
std::optional<Text> window_keyword(AppContext& context) {
    return context.ui.call<std::optional<Text>>(
        [&context]() -> std::optional<Text> {
            if (context.search_window == nullptr) {
                return std::nullopt;
            }
            return from_display(context.search_window->keyword());
        },
        std::nullopt);
}

// The final status after the last page, posted late enough that no busy text of the animation lands after it.
// Worker thread.
void post_final_status(const std::shared_ptr<AppContext>& context, Utf8 text, Utf8 details = {}) {
    search_done_flag = 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(context->settings.final_status_delay_ms));
    post_to_window(context, &AppContext::search_window,
                   [text = std::move(text), details = std::move(details)](SearchWindow& window) {
                       window.show_status(text, final_status_colour);
                       if (!details.empty()) {
                           window.show_status_details(details);
                       }
                   });
}

// What a search of the built-in site alone hands the window, posted through its dispatcher. Worker thread.
class WindowSearchSink : public SearchSink {
  public:
    explicit WindowSearchSink(std::shared_ptr<AppContext> context) : context_(std::move(context)) {}

    std::optional<Text> keyword() override { return window_keyword(*context_); }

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

    // The final status waits for how the search ended (search_all_sources).
    void finished(int rows) override { rows_ = rows; }
    bool listening() override { return !context_->ui.closed(); }

    [[nodiscard]] std::optional<int> rows() const { return rows_; }

  private:
    std::shared_ptr<AppContext> context_;
    std::optional<int> rows_;
};

// What a search of several sources hands the window. Worker threads (one call at a time).
class WindowSourcesSink : public SourcesSink {
  public:
    explicit WindowSourcesSink(std::shared_ptr<AppContext> context) : context_(std::move(context)) {}

    std::optional<Text> keyword() override { return window_keyword(*context_); }
    bool listening() override { return !context_->ui.closed(); }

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
        return SourcesSink::typed_keyword(keyword);
    }

    void begin(const std::vector<std::string>& names) override {
        auto shown = std::make_shared<std::vector<Utf8>>();
        for (const std::string& name : names) {
            shown->push_back(Utf8::from_utf8(name));
        }
        names_ = std::move(shown);
        post_to_window(context_, &AppContext::search_window,
                       [count = static_cast<int>(names.size())](SearchWindow& window) { window.start_listing(count); });
    }

    void add_rows(const std::vector<SourceRow>& rows) override {
        post_to_window(context_, &AppContext::search_window,
                       [rows, names = names_](SearchWindow& window) { window.append_results(rows, *names); });
    }

    void no_results(const Text& echo) override {
        show_message_and_wait(*context_, &AppContext::search_window, no_results_text(echo), search_box_caption);
    }

    void finished(int rows, const std::vector<SourceFailure>& failed) override {
        post_final_status(context_, final_status_text(rows, failed), failed_sources_text(failed));
    }

  private:
    std::shared_ptr<AppContext> context_;
    std::shared_ptr<const std::vector<Utf8>> names_ = std::make_shared<std::vector<Utf8>>();
};

// The last problem of the sources file the user was shown: a file is read at every search, and its problem
// is told once, not at every search until it is mended.
Guarded<std::string> told_sources_problem;

// Worker thread: the sources the next search asks, a problem of the file or of a site's definition told once
// in a box that leaves the window and the search going.
SearchSources sources_for_search(const std::shared_ptr<AppContext>& context) {
    if (context->settings.sources_file.empty()) {
        return {};
    }
    const SourcesRead read = read_sources(context->settings.sources_file);
    SearchSources sources = enabled_sources(read.sources);
    SiteDefinitionsRead sites = read_enabled_sites(read.sources, context->settings.site_folders);
    sources.sites = std::move(sites.definitions);
    std::string problem = read.problem.empty() ? "" : read.problem + "\n" + context->settings.sources_file;
    for (const std::string& site_problem : sites.problems) {
        problem += (problem.empty() ? "" : "\n") + site_problem;
    }
    if (problem.empty()) {
        told_sources_problem.release();
    } else if (told_sources_problem.get() != problem) {
        told_sources_problem.set(problem);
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

bool start_search(std::shared_ptr<AppContext> context) {
    return start_worker([context = std::move(context)] { search_worker(context); });
}

namespace {

void search_all_sources(const std::shared_ptr<AppContext>& context) {
    const SearchSources sources = sources_for_search(context);
    if (sources.builtin_alone()) {
        WindowSearchSink sink(context);
        const SearchEnd end = run_search(context->settings.search_base, sink);
        if (!sink.rows()) {
            return;
        }
        // A site that gave no answer at all is named as a source that could not be searched, as with several
        // sources: the words alone would call it a search that found nothing.
        std::vector<SourceFailure> failed;
        if (end == SearchEnd::unreachable) {
            failed.push_back({builtin_source_name, torznab_status_word(TorznabStatus::unreachable)});
        }
        post_final_status(context, final_status_text(*sink.rows(), failed), failed_sources_text(failed));
        return;
    }
    if (sources.count() == 0) {
        // Nothing to ask: said at every search, as the user chose it and every search ends empty.
        post_to_window(context, &AppContext::search_window,
                       [text = Utf8::from_utf8(no_enabled_source_text + ("\n" + context->settings.sources_file))](
                           SearchWindow& window) { window.show_message(text, sources_caption, [] {}); });
        post_final_status(context, final_status_text(0));
        return;
    }
    WindowSourcesSink sink(context);
    run_source_search(context->settings.search_base, sources, sink);
}

}  // namespace

// NOLINTNEXTLINE(performance-unnecessary-value-param): the worker's own reference keeps the context alive
void search_worker(std::shared_ptr<AppContext> context) {
    std::ignore = start_worker([context] { status_animation(context); });  // the animation is decoration only
    search_all_sources(context);
}

}  // namespace lunvek
