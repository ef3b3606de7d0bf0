#include "search/search_runner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>

#include "search/builtin_source.h"
#include "search/definition_source.h"
#include "search/torznab_source.h"
#include "text/encoding.h"

namespace lunvek {

std::vector<std::string> source_names(const SourceList& sources) {
    std::vector<std::string> names;
    names.reserve(sources.size());
    for (const auto& source : sources) {
        names.push_back(source->name());
    }
    return names;
}

SiteDefinitionsRead read_enabled_sites(const Sources& sources, const std::vector<std::filesystem::path>& folders) {
    SiteDefinitionsRead read;
    for (const SiteSourceConfig& site : sources.sites) {
        if (!site.enabled) {
            continue;
        }
        const std::optional<std::filesystem::path> file = find_site_definition(site.definition, folders);
        if (!file) {
            read.problems.push_back("no site definition \"" + site.definition + ".toml\" in " +
                                    (folders.empty() ? std::string("any folder") : folders.front().string()) +
                                    (folders.size() > 1 ? " or the shipped ones" : ""));
            continue;
        }
        DefinitionRead definition = read_site_definition(*file);
        if (definition.definition) {
            read.definitions.push_back(std::move(definition.definition));
        } else {
            read.problems.push_back(std::move(definition.problem));
        }
    }
    return read;
}

SearchSources enabled_sources(const Sources& sources, const std::string& builtin_base,
                              const std::vector<std::filesystem::path>& site_folders) {
    SearchSources search;
    for (const TorznabSourceConfig& config : sources.torznab) {
        if (config.enabled) {
            // A name the file wrote with "\n" or "\t" escapes stays on its one line in the list and the status.
            std::string name = config.name;
            std::replace_if(
                name.begin(), name.end(), [](char c) { return c >= 0 && c < ' '; }, ' ');
            search.sources.push_back(
                std::make_unique<TorznabSource>(TorznabIndexer{std::move(name), config.url, config.apikey}));
        }
    }
    SiteDefinitionsRead sites = read_enabled_sites(sources, site_folders);
    for (auto& definition : sites.definitions) {
        search.sources.push_back(std::make_unique<DefinitionSource>(std::move(definition)));
    }
    search.problems = std::move(sites.problems);
    if (sources.builtin_enabled) {
        const bool alone = search.sources.empty();
        search.sources.insert(search.sources.begin(), std::make_unique<BuiltinSource>(builtin_base, alone));
    }
    return search;
}

namespace {

// How often the search looks whether anybody still listens while its sources run.
constexpr std::chrono::milliseconds listen_interval{50};

// What the sources' threads share: the sink behind one lock, whether the sink has begun, and the rows so far.
class SharedSink {
  public:
    SharedSink(SearchSink& sink, const SourceList& sources, Text keyword)
        : sink_(sink), names_(source_names(sources)), keyword_(std::move(keyword)) {}

    std::optional<Text> keyword() {
        std::lock_guard lock(mutex_);
        if (stopped_) {
            return std::nullopt;
        }
        std::optional<Text> keyword = sink_.keyword();
        stop_unless(keyword.has_value());
        return keyword;
    }

    std::string typed_keyword() {
        std::lock_guard lock(mutex_);
        if (!typed_) {
            typed_ = sink_.typed_keyword(keyword_);
        }
        return *typed_;
    }

    void begin() {
        std::lock_guard lock(mutex_);
        begin_once();
    }

    // False once nobody listens: the source then stops asking.
    bool add_rows(const std::vector<SourceRow>& rows) {
        std::lock_guard lock(mutex_);
        if (stopped_) {
            return false;
        }
        begin_once();
        sink_.add_rows(rows);
        rows_ += static_cast<int>(rows.size());
        stop_unless(sink_.listening());
        return !stopped_;
    }

    bool listening() {
        std::lock_guard lock(mutex_);
        stop_unless(!stopped_ && sink_.listening());
        return !stopped_;
    }
    // Set once nobody listens: a request waiting for bytes ends at once.
    [[nodiscard]] const std::atomic<bool>* cancel_flag() const { return &cancel_; }

    // Every source has ended, each as `ends` says (in list order).
    void finish(const std::vector<SourceOutcome>& ends) {
        std::lock_guard lock(mutex_);
        if (stopped_) {
            return;  // nobody would see the outcome
        }
        std::vector<SourceFailure> failed;
        Text echo = keyword_;
        bool none_found = !ends.empty();
        for (std::size_t i = 0; i < ends.size(); ++i) {
            if (ends[i].failed()) {
                failed.push_back({names_[i], ends[i].word});
            } else if (ends[i].end == SourceEnd::none_found && !ends[i].echo.empty()) {
                echo = ends[i].echo;
            }
            none_found = none_found && ends[i].end == SourceEnd::none_found;
        }
        if (none_found && rows_ == 0) {
            sink_.no_results(echo);
            return;
        }
        if (!ends.empty()) {
            begin_once();  // a search of no source at all has nothing to show: the earlier rows stay
        }
        sink_.finished(rows_, failed);
    }

  private:
    void begin_once() {
        if (!begun_) {
            begun_ = true;
            sink_.begin(names_);
        }
    }
    void stop_unless(bool listening) {
        if (!listening) {
            stopped_ = true;
            cancel_ = true;
        }
    }

    std::mutex mutex_;
    SearchSink& sink_;
    std::vector<std::string> names_;
    Text keyword_;
    std::optional<std::string> typed_;
    bool begun_ = false;
    bool stopped_ = false;
    std::atomic<bool> cancel_{false};
    int rows_ = 0;
};

// One source's way to the shared sink, its rows marked with the source's place in the list.
class Feed final : public SourceFeed {
  public:
    Feed(SharedSink& shared, int index) : shared_(shared), index_(index) {}

    std::optional<Text> keyword() override { return shared_.keyword(); }
    std::string typed_keyword() override { return shared_.typed_keyword(); }
    bool listening() override { return shared_.listening(); }
    [[nodiscard]] const std::atomic<bool>* cancel_flag() const override { return shared_.cancel_flag(); }
    void results_coming() override { shared_.begin(); }
    bool add_rows(std::vector<SourceRow> rows) override {
        for (SourceRow& row : rows) {
            row.source = index_;
        }
        return shared_.add_rows(rows);
    }

  private:
    SharedSink& shared_;
    int index_;
};

// The sources still running on threads of their own.
class Running {
  public:
    void add() {
        std::lock_guard lock(mutex_);
        ++count_;
    }
    void end() {
        std::lock_guard lock(mutex_);
        --count_;
        ended_.notify_all();
    }
    // True once none runs, waiting up to `limit` for that.
    bool wait_for(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return ended_.wait_for(lock, limit, [this] { return count_ == 0; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable ended_;
    int count_ = 0;
};

}  // namespace

void run_search(const SourceList& sources, SearchSink& sink) {
    const std::optional<Text> keyword = sink.keyword();
    if (!keyword) {
        return;
    }
    SharedSink shared(sink, sources, *keyword);
    std::vector<Feed> feeds;
    feeds.reserve(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        feeds.emplace_back(shared, static_cast<int>(i));
    }

    // Every source on a thread of its own while this one watches whether anybody still listens: a request
    // that waits for bytes learns it only from the cancel flag. A thread that cannot be started runs its source
    // here afterwards, so the search is slower then but complete.
    std::vector<SourceOutcome> ends(sources.size());
    const auto run = [&](std::size_t i) { ends[i] = sources[i]->search(*keyword, feeds[i]); };
    std::vector<std::thread> threads;
    std::vector<std::size_t> here;
    Running running;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        running.add();
        try {
            threads.emplace_back([&, i] {
                run(i);
                running.end();
            });
        } catch (const std::system_error&) {
            running.end();
            here.push_back(i);
        }
    }
    while (!running.wait_for(listen_interval)) {
        std::ignore = shared.listening();
    }
    for (const std::size_t i : here) {
        run(i);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    shared.finish(ends);
}

}  // namespace lunvek
