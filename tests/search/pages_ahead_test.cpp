// Pages asked ahead, seen from both ends: what the loop hands its sink, and what a real lunvek-site logged
// (each request's target, arrival time and how many requests the site was serving then).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include "net/transfer_limits.h"
#include "tests/search/builtin_search.h"
#include "tests/support/h2_front.h"
#include "tests/support/test_site.h"
#include "text/encoding.h"

namespace lunvek::testing {
namespace {

using namespace std::chrono_literals;

// 50 "beta" and 50 "gamma" entries: at two results a page, 25 pages of each.
std::string catalogue() {
    std::vector<std::string> lines;
    for (const auto& [word, base] : {std::pair{"beta", 0}, std::pair{"gamma", 100}}) {
        for (int n = 1; n <= 50; ++n) {
            lines.push_back(std::string(word) + " " + std::to_string(n) + "\t2020-01-02\t1024\t1\t" +
                            hash_of(base + n));
        }
    }
    return write_catalogue("pages-ahead-catalogue.txt", lines);
}

struct LoggedRequest {
    std::string target;
    double ms = 0;  // arrival, since the site started
    int serving = 0;
    bool limited = false;
};

// The site's log, search requests only.
std::vector<LoggedRequest> logged_searches(const std::string& log) {
    std::vector<LoggedRequest> requests;
    std::ifstream file(log);
    for (std::string line; std::getline(file, line);) {
        if (!line.starts_with("/search?")) {
            continue;
        }
        LoggedRequest request;
        std::size_t start = 0;
        for (int field = 0; start <= line.size(); ++field) {
            const std::size_t tab = std::min(line.find('\t', start), line.size());
            const std::string value = line.substr(start, tab - start);
            if (field == 0) {
                request.target = value;
            } else if (value.starts_with("+")) {
                request.ms = std::stod(value.substr(1));
            } else if (value.starts_with("serving=")) {
                request.serving = std::stoi(value.substr(8));
            } else if (value == "limited") {
                request.limited = true;
            }
            start = tab + 1;
        }
        requests.push_back(request);
    }
    return requests;
}

std::string page_target(const std::string& keyword, int page) {
    return "/search?keyword=" + percent_encoded(keyword) + (page > 0 ? "&p=" + std::to_string(page) : "");
}

// Row names, in the order handed over, the keyword box changing at a given read, and a listener who leaves
// after some rows.
struct Sink : SearchSink {
    std::string first_keyword = "beta";
    std::string later_keyword = "beta";
    int reads_before_change = 1000;
    int leave_after_rows = -1;
    int reads = 0;
    std::vector<std::string> rows;
    std::vector<std::string> ends;  // "finished N", "no results ..."

    std::optional<Text> keyword() override {
        if (!listening()) {
            return std::nullopt;
        }
        ++reads;
        return utf8_to_ansi(reads > reads_before_change ? later_keyword : first_keyword);
    }
    void no_results(const Text& echo) override { ends.push_back("no results " + ansi_to_utf8(echo)); }
    void begin(const std::vector<std::string>&) override {}
    void add_rows(const std::vector<SourceRow>& added) override {
        for (const SourceRow& row : added) {
            rows.push_back(ansi_to_utf8(row.row.name));
        }
    }
    void finished(int count, const std::vector<SourceFailure>&) override {
        ends.push_back("finished " + std::to_string(count));
    }
    std::optional<std::chrono::steady_clock::time_point> left_at;

    bool listening() override {
        if (leave_after_rows < 0 || static_cast<int>(rows.size()) < leave_after_rows) {
            return true;
        }
        if (!left_at) {
            left_at = std::chrono::steady_clock::now();
        }
        return false;
    }
};

std::vector<std::string> names(const std::string& word, int first, int last) {
    std::vector<std::string> out;
    for (int n = first; n <= last; ++n) {
        out.push_back(word + " " + std::to_string(n));
    }
    return out;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class PagesAhead : public ::testing::Test {
  protected:
    void open(std::vector<std::string> flags) {
        std::filesystem::remove(log_);
        flags.insert(flags.end(), {"--catalogue", catalogue_, "--results-per-page", "2", "--log", log_});
        site_.emplace(flags);
    }
    std::vector<LoggedRequest> log() const { return logged_searches(log_); }

    const std::string catalogue_ = catalogue();
    const std::string log_ = std::filesystem::temp_directory_path() / "pages-ahead.log";
    std::optional<TestSite> site_;
};

int most_served(const std::vector<LoggedRequest>& requests) {
    int most = 0;
    for (const LoggedRequest& request : requests) {
        most = std::max(most, request.serving);
    }
    return most;
}

int count_of(const std::vector<LoggedRequest>& requests, const std::string& target) {
    return static_cast<int>(
        std::count_if(requests.begin(), requests.end(), [&](const LoggedRequest& r) { return r.target == target; }));
}

TEST_F(PagesAhead, TwentyOnePagesFourAtATimeRowsInPageOrderAndTheKeywordRule) {
    const struct {
        const char* name;
        int reads_before_change;  // the box changes to "gamma" after this many reads
        std::vector<std::string> rows;
    } cases[] = {
        {"25 pages, 20 read", 1000, names("beta", 1, 40)},
        // Reads: the first page, then one before each numbered page. Edited once page 3's rows are in, the
        // box's new keyword applies from page 4: whatever was asked ahead with the old one goes unread.
        {"keyword edited after page 3", 4, names("beta", 1, 6) + names("gamma", 7, 40)},
        {"keyword edited before page 1", 1, names("gamma", 1, 40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open({"--delay-ms", "30"});
        Sink sink;
        sink.later_keyword = "gamma";
        sink.reads_before_change = c.reads_before_change;
        search_builtin(site_->base(), sink);
        EXPECT_EQ(sink.rows, c.rows);
        EXPECT_EQ(sink.ends, std::vector<std::string>{"finished 40"});

        const std::vector<LoggedRequest> requests = log();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.front().target, page_target("beta", 0));
        const int first_new = c.reads_before_change > 20 ? 21 : std::max(1, c.reads_before_change);
        for (int p = 1; p <= 20; ++p) {
            const std::string word = p >= first_new ? "gamma" : "beta";
            EXPECT_EQ(count_of(requests, page_target(word, p)), 1) << word << " page " << p;
        }
        // Nothing but these: the unchanged search asks exactly 21 pages, as one page at a time would.
        if (c.reads_before_change > 20) {
            EXPECT_EQ(requests.size(), 21u);
        }
        EXPECT_LE(requests.size(), 21u + 3u);  // at most the pages in flight with the old keyword besides
        EXPECT_LE(most_served(requests), 4);
        EXPECT_GE(most_served(requests), 2);  // pages were in flight together
    }
}

TEST_F(PagesAhead, RateLimitedPageAskedOnceMoreAfterTheWait) {
    open({"--rate-limit", "6/s"});
    Sink sink;
    const auto started = std::chrono::steady_clock::now();
    search_builtin(site_->base(), sink);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);

    const std::vector<LoggedRequest> requests = log();
    std::map<std::string, std::vector<const LoggedRequest*>> by_target;
    for (const LoggedRequest& request : requests) {
        by_target[request.target].push_back(&request);
    }
    int limited_pages = 0;
    std::vector<std::string> expected_rows;
    for (int p = 0; p <= 20; ++p) {
        SCOPED_TRACE("page " + std::to_string(p));
        const auto& asked = by_target[page_target("beta", p)];
        ASSERT_GE(asked.size(), 1u);
        ASSERT_LE(asked.size(), 2u);  // never asked a third time
        if (asked.front()->limited) {
            ++limited_pages;
            ASSERT_EQ(asked.size(), 2u);
            EXPECT_GE(asked[1]->ms - asked[0]->ms, 900.0);  // Retry-After: 1, counted from the answer
        } else {
            EXPECT_EQ(asked.size(), 1u);
        }
        if (p > 0 && !asked.back()->limited) {
            expected_rows = expected_rows + names("beta", 2 * p - 1, 2 * p);
        }
    }
    EXPECT_GE(limited_pages, 1);  // six a second: the seventh request was refused
    EXPECT_LE(most_served(requests), 4);
    EXPECT_EQ(sink.rows, expected_rows);  // a page refused twice is missing, the others are in page order
    EXPECT_EQ(sink.ends, std::vector<std::string>{"finished " + std::to_string(expected_rows.size())});
}

TEST_F(PagesAhead, ListenerGoneMidSearchEndsWhatIsInFlightAndAsksNothingMore) {
    open({"--delay-ms", "1000"});
    Sink sink;
    sink.leave_after_rows = 4;  // gone once page 2's rows are in, with pages 3 to 5 asked
    search_builtin(site_->base(), sink);
    const auto returned = std::chrono::steady_clock::now();
    EXPECT_EQ(sink.rows, names("beta", 1, 4));
    EXPECT_TRUE(sink.ends.empty());
    ASSERT_TRUE(sink.left_at);
    // Page 5 was a second from its answer: it was given up, not waited for.
    EXPECT_LT(returned - *sink.left_at, 500ms);
    const std::size_t asked = log().size();
    EXPECT_LE(asked, 1u + 5u);
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(log().size(), asked);  // nothing asked after
}

// The front offers HTTP/2, which libcurl 7.88 multiplexes with now and then a 30 s stall: the pages in flight go
// over kept-alive HTTP/1.1 connections instead, one per page in flight at most.
TEST_F(PagesAhead, OverHttpsPagesInFlightShareKeptAliveHttp11Connections) {
    open({"--delay-ms", "30", "--behind-tls-proxy"});
    const H2Front front(site_->port());
    ASSERT_FALSE(front.base().empty());
    set_trusted_ca_file(front.ca_file());
    Sink sink;
    search_builtin(front.base(), sink);
    set_trusted_ca_file("");
    EXPECT_EQ(sink.ends, std::vector<std::string>{"finished 40"});
    EXPECT_EQ(sink.rows, names("beta", 1, 40));
    const std::vector<FrontRequest> requests = front.requests();
    EXPECT_EQ(requests.size(), 21u);
    for (const FrontRequest& request : requests) {
        EXPECT_EQ(request.alpn, "http/1.1") << request.path;
    }
    // Reused: a handshake per page in flight, not per page.
    EXPECT_GE(front.connections(), 2);
    EXPECT_LE(front.connections(), 4);
    EXPECT_LE(most_served(log()), 4);
    EXPECT_GE(most_served(log()), 2);
}

}  // namespace
}  // namespace lunvek::testing
