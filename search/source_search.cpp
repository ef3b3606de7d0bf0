#include "search/source_search.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>

#include "search/definition_source.h"
#include "search/search_loop.h"
#include "text/encoding.h"

namespace lunvek {

std::vector<std::string> SearchSources::names() const {
    std::vector<std::string> names;
    if (builtin) {
        names.emplace_back(builtin_source_name);
    }
    for (const TorznabSource& source : torznab) {
        names.push_back(source.name);
    }
    for (const auto& site : sites) {
        names.push_back(site->name);
    }
    return names;
}

SearchSources enabled_sources(const Sources& sources) {
    SearchSources search;
    search.builtin = sources.builtin_enabled;
    for (const TorznabSourceConfig& config : sources.torznab) {
        if (config.enabled) {
            // A name the file wrote with "\n" or "\t" escapes stays on its one line in the list and the status.
            std::string name = config.name;
            std::replace_if(
                name.begin(), name.end(), [](char c) { return c >= 0 && c < ' '; }, ' ');
            search.torznab.push_back({std::move(name), config.url, config.apikey});
        }
    }
    return search;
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

namespace {

// How often the search looks whether anybody still listens while its sources run.
constexpr std::chrono::milliseconds listen_interval{50};

// What the sources' threads share: the sink behind one lock, and the running count.
class SharedSink {
  public:
    explicit SharedSink(SourcesSink& sink) : sink_(sink) {}

    std::optional<Text> keyword() {
        std::lock_guard lock(mutex_);
        if (stopped_) {
            return std::nullopt;
        }
        std::optional<Text> keyword = sink_.keyword();
        stop_unless(keyword.has_value());
        return keyword;
    }

    // False once nobody listens: the source then stops asking.
    bool add_rows(const std::vector<SourceRow>& rows) {
        std::lock_guard lock(mutex_);
        if (stopped_) {
            return false;
        }
        sink_.add_rows(rows);
        rows_ += static_cast<int>(rows.size());
        stop_unless(sink_.listening());
        return !stopped_;
    }

    bool stopped() {
        std::lock_guard lock(mutex_);
        return stopped_;
    }
    bool listening() {
        std::lock_guard lock(mutex_);
        stop_unless(!stopped_ && sink_.listening());
        return !stopped_;
    }
    // Set once nobody listens: a request waiting for bytes ends at once.
    [[nodiscard]] const std::atomic<bool>* cancel_flag() const { return &cancel_; }
    int rows() {
        std::lock_guard lock(mutex_);
        return rows_;
    }

  private:
    void stop_unless(bool listening) {
        if (!listening) {
            stopped_ = true;
            cancel_ = true;
        }
    }

    std::mutex mutex_;
    SourcesSink& sink_;
    bool stopped_ = false;
    std::atomic<bool> cancel_{false};
    int rows_ = 0;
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

// How one source ended.
struct SourceEnd {
    bool failed = false;
    std::string word;  // when failed
    Text echo;         // the built-in site's no-results echo
};

// The built-in site's own page loop, its rows passed on as one source among several. Its list is not cleared
// at its first page (the search cleared it for every source), and its no-results page ends only this source.
class BuiltinPart : public SearchSink {
  public:
    BuiltinPart(SharedSink& shared, int index) : shared_(shared), index_(index) {}

    std::optional<Text> keyword() override { return shared_.keyword(); }
    void no_results(const Text& echo) override { echo_ = echo; }
    void clear_rows() override {}
    void add_row(const ResultRow& row) override { shared_.add_rows({SourceRow{row, std::nullopt, index_, {}}}); }
    void finished(int) override {}
    bool listening() override { return shared_.listening(); }

    [[nodiscard]] const Text& echo() const { return echo_; }

  private:
    SharedSink& shared_;
    int index_;
    Text echo_;
};

SourceEnd search_builtin(const std::string& base, SharedSink& shared, int index) {
    BuiltinPart part(shared, index);
    SourceEnd end;
    switch (run_search(base, part)) {
        case SearchEnd::unreachable:
            end = {true, torznab_status_word(TorznabStatus::unreachable), {}};
            break;
        case SearchEnd::unreadable:
            end = {true, "no result pages", {}};
            break;
        case SearchEnd::no_results:
            end.echo = part.echo();
            break;
        case SearchEnd::stopped:
        case SearchEnd::read:
            break;
    }
    return end;
}

SourceEnd search_torznab(const TorznabSource& source, const Text& keyword, SharedSink& shared, int index) {
    const TorznabOutcome outcome = fetch_torznab(
        source, keyword,
        [&](const std::vector<TorznabRow>& rows) {
            std::vector<SourceRow> listed;
            listed.reserve(rows.size());
            for (const TorznabRow& row : rows) {
                listed.push_back({row.row, row.seeders, index, row.download_link});
            }
            return shared.add_rows(listed);
        },
        shared.cancel_flag());
    SourceEnd end;
    if (outcome.status != TorznabStatus::ok) {
        end.failed = true;
        end.word = outcome.word();
    }
    return end;
}

SourceEnd search_site(const SiteDefinition& site, const std::string& keyword, SharedSink& shared, int index) {
    const DefinitionOutcome outcome = fetch_definition(
        site, keyword,
        [&](const std::vector<DefinitionRow>& rows) {
            std::vector<SourceRow> listed;
            listed.reserve(rows.size());
            for (const DefinitionRow& row : rows) {
                SourceRow source_row{{row.name, row.date, row.size, row.files, row.magnet}, row.seeders, index, {}};
                source_row.utf8 = true;
                listed.push_back(std::move(source_row));
            }
            return shared.add_rows(listed);
        },
        [&] { return shared.listening(); });
    SourceEnd end;
    if (outcome.status != DefinitionStatus::ok) {
        end.failed = true;
        end.word = outcome.word(site);
    }
    return end;
}

}  // namespace

void run_source_search(const std::string& base, const SearchSources& sources, SourcesSink& sink) {
    SharedSink shared(sink);
    const std::optional<Text> keyword = shared.keyword();
    if (!keyword) {
        return;
    }
    const std::vector<std::string> names = sources.names();
    const std::string typed = sources.sites.empty() ? std::string() : sink.typed_keyword(*keyword);
    sink.begin(names);

    std::vector<std::function<SourceEnd()>> jobs;
    if (sources.builtin) {
        jobs.emplace_back([&] { return search_builtin(base, shared, 0); });
    }
    for (const TorznabSource& source : sources.torznab) {
        const int index = static_cast<int>(jobs.size());
        jobs.emplace_back([&, index] { return search_torznab(source, *keyword, shared, index); });
    }
    for (const auto& site : sources.sites) {
        const int index = static_cast<int>(jobs.size());
        jobs.emplace_back([&, index] { return search_site(*site, typed, shared, index); });
    }

    // Every source on a thread of its own while this one watches whether anybody still listens: an indexer's
    // request that waits for bytes learns it only from the cancel flag. A thread that cannot be started runs
    // its source here afterwards, so the search is slower then but complete.
    std::vector<SourceEnd> ends(jobs.size());
    std::vector<std::thread> threads;
    std::vector<std::size_t> here;
    Running running;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        running.add();
        try {
            threads.emplace_back([&, i] {
                ends[i] = jobs[i]();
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
        ends[i] = jobs[i]();
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    if (shared.stopped()) {
        return;  // nobody would see the outcome
    }
    std::vector<SourceFailure> failed;
    Text echo = *keyword;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        if (ends[i].failed) {
            failed.push_back({names[i], ends[i].word});
        } else if (!ends[i].echo.empty()) {
            echo = ends[i].echo;
        }
    }
    const int rows = shared.rows();
    if (rows == 0 && failed.empty() && !ends.empty()) {
        sink.no_results(echo);
        return;
    }
    sink.finished(rows, failed);
}

}  // namespace lunvek
