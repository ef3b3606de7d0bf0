// Fetching a Torznab source against scripted indexers on loopback: where paging stops, rows handed on page by
// page, the failures of the transport (error status, dead address, an answer past the body cap), and what the
// largest answer accepted costs in memory.
#include "search/torznab_source.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "net/transfer_limits.h"
#include "tests/net/scripted_server.h"
#include "text/encoding.h"

namespace lunvek {
namespace {

using testing::Exchange;
using testing::http_response;
using testing::ScriptedServer;

// The value of one query parameter of a request target; -1 when absent.
int query_number(const std::string& target, const std::string& name) {
    // The name is searched with a leading '&', so a parameter right after the '?' is never found
    // and gives -1. For "…&limit=100&offset=200" and "offset", the skip of the name plus two
    // characters lands on "200", and stoi stops at the next '&' or the end.
    const auto at = target.find("&" + name + "=");
    return at == std::string::npos ? -1 : std::stoi(target.substr(at + name.size() + 2));
}

// An indexer holding `available` items named "item N"; `total` is announced when given.
struct Indexer {
    // How many items exist in all; a page holds those of its offset up to offset plus limit, cut
    // at this number.
    int available = 0;
    std::optional<int> total = std::nullopt;
    // When set, every page starts again at item 0, so the second page repeats the guids of the
    // first.
    bool ignores_offset = false;
    int broken_from_offset = -1;  // from this offset on, answers are cut short
    bool twin_guids = false;      // each page's last item has the guid of its first

    // Builds one RSS page for a request target from its offset and limit parameters, with a
    // seeders attribute equal to the item number.
    std::string answer(const std::string& target) const {
        const int offset = ignores_offset ? 0 : query_number(target, "offset");
        const int limit = query_number(target, "limit");
        std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel>";
        if (total) {
            // The announced total is written whatever the items are, so a total smaller than
            // `available` lets the fetch stop before the items run out.
            body += "<torznab:response offset=\"" + std::to_string(offset) + "\" total=\"" + std::to_string(*total) +
                    "\"/>";
        }
        // With 230 available, offset 200 and limit 100, this writes items 200 to 229: the short
        // page of 30.
        for (int n = offset; n < std::min(available, offset + limit); ++n) {
            // On the page's last item the guid is the offset's, so that item repeats the first
            // one's guid (page 0: item 99 gets g0) and is expected to be dropped, giving 99 rows a
            // page.
            const int guid = twin_guids && n == std::min(available, offset + limit) - 1 ? offset : n;
            body += "<item><title>item " + std::to_string(n) + "</title><guid>g" + std::to_string(guid) +
                    "</guid><torznab:attr name=\"seeders\" value=\"" + std::to_string(n) + "\"/></item>";
        }
        body += "</channel></rss>";
        // Halving the finished body leaves its elements unclosed, a malformed answer from this
        // offset on.
        if (broken_from_offset >= 0 && offset >= broken_from_offset) {
            body.resize(body.size() / 2);
        }
        return http_response("200 OK", "Content-Type: application/rss+xml\r\n", body);
    }
};

// What one fetch returned and what its receiver saw, page by page and row by row.
struct Fetched {
    TorznabOutcome outcome;
    std::vector<std::size_t> page_sizes;
    std::vector<Text> names;
    std::vector<std::string> targets;
};

// The receiver's return value decides whether paging goes on: true while fewer than `pages_wanted`
// pages have arrived, so with 2 it answers false on the second page. The query is handed in
// through utf8_to_ansi, and the expected targets carry the UTF-8 bytes of 电影 percent-encoded.
Fetched fetch(const std::string& url, const std::string& apikey = {}, int pages_wanted = 100) {
    Fetched fetched;
    fetched.outcome = fetch_torznab({"test", url, apikey}, utf8_to_ansi("电影"), [&](const auto& rows) {
        fetched.page_sizes.push_back(rows.size());
        for (const TorznabRow& row : rows) {
            fetched.names.push_back(row.row.name);
        }
        return static_cast<int>(fetched.page_sizes.size()) < pages_wanted;
    });
    return fetched;
}

// Each case names its indexer, the page sizes handed on, how many requests went out and the status
// the fetch ends with.
TEST(TorznabSource, PagesStopWhereTheIndexerRunsOutRepeatsItselfOrTheCapIs) {
    struct Case {
        const char* what;
        Indexer indexer;
        int pages_wanted;
        std::vector<std::size_t> page_sizes;
        int requests;
        TorznabStatus status;
    };
    // Traces: 200 available needs a third request, whose empty page is not handed on; a total of
    // 200 saves that request; an offset-ignoring indexer is asked twice and its repeat is not
    // handed on; the cap is five requests; a broken second page keeps the first 100 rows under
    // malformed; nothing found costs one request and no page.
    const Case cases[] = {
        {"a short page ends it", {.available = 230}, 100, {100, 100, 30}, 3, TorznabStatus::ok},
        {"a full last page, then an empty one", {.available = 200}, 100, {100, 100}, 3, TorznabStatus::ok},
        {"the announced total ends it", {.available = 1000, .total = 200}, 100, {100, 100}, 2, TorznabStatus::ok},
        {"an indexer that ignores the offset",
         {.available = 1000, .ignores_offset = true},
         100,
         {100},
         2,
         TorznabStatus::ok},
        {"a guid twice in one page is listed once",
         {.available = 230, .twin_guids = true},
         100,
         {99, 99, 29},
         3,
         TorznabStatus::ok},
        {"five requests at most", {.available = 100000}, 100, {100, 100, 100, 100, 100}, 5, TorznabStatus::ok},
        {"the receiver stops listening", {.available = 1000}, 2, {100, 100}, 2, TorznabStatus::ok},
        {"a broken later page keeps the earlier rows",
         {.available = 1000, .broken_from_offset = 100},
         100,
         {100},
         2,
         TorznabStatus::malformed},
        {"nothing found", {.available = 0}, 100, {}, 1, TorznabStatus::ok},
    };
    // A new server for every case, so the request list counts that case alone.
    for (const Case& c : cases) {
        ScriptedServer server([&](Exchange& ex) { ex.send(c.indexer.answer(ex.request.target)); });
        const Fetched fetched = fetch(server.url("/torznab/"), "", c.pages_wanted);
        EXPECT_EQ(fetched.outcome.status, c.status) << c.what;
        EXPECT_EQ(fetched.page_sizes, c.page_sizes) << c.what;
        std::size_t rows = 0;
        for (const std::size_t size : c.page_sizes) {
            rows += size;
        }
        EXPECT_EQ(fetched.outcome.rows, static_cast<int>(rows)) << c.what;
        ASSERT_EQ(fetched.names.size(), rows) << c.what;
        // Dropped twin guids leave gaps in the item numbers, so the names are checked against 0,
        // 1, 2… only where no row was dropped.
        if (!c.indexer.ignores_offset && !c.indexer.twin_guids) {
            for (std::size_t n = 0; n < rows; ++n) {
                ASSERT_EQ(fetched.names[n], "item " + std::to_string(n)) << c.what;
            }
        }
        // Every request asked for the page after the last one, in order.
        const auto requests = server.requests();
        EXPECT_EQ(fetched.outcome.requests, c.requests) << c.what;
        ASSERT_EQ(requests.size(), static_cast<std::size_t>(c.requests)) << c.what;
        for (std::size_t n = 0; n < requests.size(); ++n) {
            // The URL's path "/torznab/" is extended with "api", then t=search, the encoded query,
            // limit=100 and the offset, in that order.
            EXPECT_EQ(requests[n].target.find("/torznab/api?t=search&q=%E7%94%B5%E5%BD%B1&limit=100&offset="), 0u)
                << c.what;
            // Offsets go 0, 100, 200… by request, so no page was skipped or asked twice.
            EXPECT_EQ(query_number(requests[n].target, "offset"), static_cast<int>(n * 100)) << c.what;
        }
    }
}

// Each case is the only answer the server gives; every one must end the fetch after its first
// request with no page handed on.
TEST(TorznabSource, FailuresOfTheFirstRequestAreOneWord) {
    struct Case {
        const char* what;
        std::string response;
        TorznabStatus status;
        std::string word;
        bool close = false;  // the connection closes once the response is out
    };
    // A Torznab error document with code 100.
    const std::string refused = "<?xml version=\"1.0\"?><error code=\"100\" description=\"Invalid API Key\"/>";
    // The error document outranks the HTTP status: code 100 means a refused key under both 200 and
    // 401, and a prefixed error element is still read as one. A 429 whose body is an error without
    // Retry-After gives limit_reached.
    const Case cases[] = {
        {"HTTP 500", http_response("500 Internal Server Error", "", "<html>oops</html>"), TorznabStatus::http_error,
         "HTTP 500"},
        {"HTTP 404 with an empty body", http_response("404 Not Found", "", ""), TorznabStatus::http_error, "HTTP 404"},
        {"error 100 under 200", http_response("200 OK", "", refused), TorznabStatus::key_refused, "API key refused"},
        {"error 100 under 401", http_response("401 Unauthorized", "", refused), TorznabStatus::key_refused,
         "API key refused"},
        {"a prefixed error under 503",
         http_response("503 Service Unavailable", "",
                       "<t:error xmlns:t=\"http://torznab.com/schemas/2015/feed\" code=\"900\" description=\"down\"/>"),
         TorznabStatus::indexer_error, "indexer error"},
        {"a prefixed error under 429 without a wait",
         http_response("429 Too Many Requests", "",
                       "<torznab:error xmlns:torznab=\"http://torznab.com/schemas/2015/feed\" code=\"500\"/>"),
         TorznabStatus::limit_reached, "request limit reached"},
        {"an HTML page", http_response("200 OK", "", "<html><body>hi</body></html>"), TorznabStatus::not_torznab,
         "not Torznab"},
        {"an empty answer", http_response("200 OK", "", ""), TorznabStatus::malformed, "malformed answer"},
        // A whole document in what came: only the promised length tells it was cut.
        {"an answer that breaks off",
         "HTTP/1.1 200 OK\r\nContent-Length: "
         "100000\r\n\r\n<rss><channel><item><title>one</title></item></channel></rss>",
         TorznabStatus::cut_short, "answer cut short", true},
    };
    for (const Case& c : cases) {
        ScriptedServer server([&](Exchange& ex) {
            ex.send(c.response);
            // Closing right after sending makes the body end long before the 100000 bytes its
            // Content-Length promises.
            if (c.close) {
                ex.close();
            }
        });
        // The key "secret" must appear in the request target as &apikey=secret.
        const Fetched fetched = fetch(server.url("/api"), "secret");
        EXPECT_EQ(fetched.outcome.status, c.status) << c.what;
        EXPECT_EQ(fetched.outcome.word(), c.word) << c.what;
        EXPECT_EQ(fetched.outcome.requests, 1) << c.what;
        EXPECT_TRUE(fetched.page_sizes.empty()) << c.what;
        ASSERT_EQ(server.requests().size(), 1u) << c.what;
        EXPECT_NE(server.requests()[0].target.find("&apikey=secret"), std::string::npos) << c.what;
    }
}

TEST(TorznabSource, ADeadAddressIsUnreachable) {
    std::string url;
    {
        // The server lives only inside this block; the fetch uses its URL after it is destroyed.
        ScriptedServer gone([](Exchange& ex) { ex.close(); });
        url = gone.url("/api");
    }
    const Fetched fetched = fetch(url);
    EXPECT_EQ(fetched.outcome.status, TorznabStatus::unreachable);
    EXPECT_EQ(fetched.outcome.word(), "unreachable");
    EXPECT_EQ(fetched.outcome.requests, 1);
}

TEST(TorznabSource, AnAnswerPastTheBodyCapIsTooLargeNotACutDocument) {
    const std::size_t cap = transfer_limits().max_body_bytes;
    // Guards that the test runs against the full transport cap, so the figure below is sent past
    // the real limit.
    ASSERT_EQ(cap, std::size_t{64} << 20);  // the program's own cap, not a shortened one
    // Well-formed items for as long as the client reads: 64 MiB and more, sent from one small block.
    ScriptedServer server([&](Exchange& ex) {
        const std::string start = "<rss><channel><item><title>x</title></item>";
        const std::string block(std::size_t{1} << 16, ' ');
        // The promised length is the start, the whole cap and one block more, so the body passes
        // the cap by more than a block whatever the client reads.
        const std::size_t length = start.size() + cap + block.size();
        // A failed send means the client has gone; the script stops there.
        if (!ex.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" + start)) {
            return;
        }
        // Sends 64 KiB blocks until the promised length is out or a send fails once the client
        // stops reading at the cap.
        for (std::size_t sent = start.size(); sent < length && ex.send(block);) {
            sent += block.size();
        }
        ex.close();
    });
    const Fetched fetched = fetch(server.url("/api"));
    // The body was refused at the cap, not read to a premature end, so the status is too_large and
    // not cut_short.
    EXPECT_EQ(fetched.outcome.status, TorznabStatus::too_large);
    EXPECT_EQ(fetched.outcome.word(), "answer too large");
    EXPECT_TRUE(fetched.page_sizes.empty());
}

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const std::string one_item_feed = "<rss><channel><item><title>one</title><guid>g1</guid></item></channel></rss>";

// An answer whose body comes two bytes at a time, twice a second: above any stall limit, never done. Ten
// seconds at most, so that a fetch without a deadline still ends the test.
void trickle(Exchange& ex, const std::string& head) {
    if (!ex.send(head)) {
        return;
    }
    // At most 20 rounds of half a second, ten seconds in all, each ending early once a pause or
    // send fails.
    for (int n = 0; n < 20 && ex.pause(milliseconds(500)) && ex.send("  "); ++n) {
    }
    ex.close();
}

TEST(TorznabSource, TheWholeSearchEndsByTheSourcesTimeout) {
    // A default TorznabIndexer carries a 30 second timeout.
    EXPECT_EQ(TorznabIndexer{}.timeout, std::chrono::seconds(30));  // the program's own, where none is named
    // The Content-Length promises far more than the trickle ever sends, so the body can never
    // complete.
    const std::string rss_head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n<rss><channel>";
    struct Case {
        const char* what;
        std::function<void(Exchange&)> script;
        int rows;
    };
    Indexer full{.available = 1000};
    const Case cases[] = {
        {"a trickling body", [&](Exchange& ex) { trickle(ex, rss_head); }, 0},
        {"a trickling status line", [&](Exchange& ex) { trickle(ex, "HTTP/1.1"); }, 0},
        {"a later page trickling",
         [&](Exchange& ex) {
             // The first page arrives at once with 100 items; every later page trickles, so 100
             // rows are handed on before the deadline.
             if (query_number(ex.request.target, "offset") == 0) {
                 ex.send(full.answer(ex.request.target));
             } else {
                 trickle(ex, rss_head);
             }
         },
         100},
        {"pages each slow, none stalled",
         [&](Exchange& ex) {
             // Each page comes 700 ms late: pages end near 700 and 1400 ms, and the third would
             // end near 2100 ms, past the 1500 ms budget. The timeout covers the whole search, not
             // each request, and 200 rows come through.
             if (ex.pause(milliseconds(700))) {
                 ex.send(full.answer(ex.request.target));
             }
         },
         200},
    };
    for (const Case& c : cases) {
        ScriptedServer server(c.script);
        // A 1500 ms timeout for the whole search.
        TorznabIndexer source{"slow", server.url("/api"), "", milliseconds(1500)};
        int rows = 0;
        const auto started = Clock::now();
        const TorznabOutcome outcome = fetch_torznab(source, "x", [&](const std::vector<TorznabRow>& page) {
            rows += static_cast<int>(page.size());
            return true;
        });
        const auto took = Clock::now() - started;
        EXPECT_EQ(outcome.status, TorznabStatus::timed_out) << c.what;
        EXPECT_EQ(outcome.word(), "timed out") << c.what;
        EXPECT_EQ(rows, c.rows) << c.what;
        // A little under 1500 ms as the lower bound, and an upper bound well below the ten seconds
        // a trickle lasts.
        EXPECT_GE(took, milliseconds(1400)) << c.what;
        EXPECT_LT(took, milliseconds(4500)) << c.what;
    }
}

TEST(TorznabSource, ACancelEndsTheFetchAtOnceWhereverItWaits) {
    struct Case {
        const char* what;
        std::function<void(Exchange&)> script;
    };
    const Case cases[] = {
        {"in a trickling answer",
         [](Exchange& ex) { trickle(ex, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n<rss>"); }},
        {"in the wait a rate-limited answer asks for",
         [](Exchange& ex) { ex.send(http_response("429 Too Many Requests", "Retry-After: 20\r\n", "")); }},
    };
    for (const Case& c : cases) {
        ScriptedServer server(c.script);
        std::atomic<bool> cancel{false};
        // Raises the cancel flag 300 ms after the fetch starts, while it waits on the trickle or
        // on the 20 second Retry-After.
        std::thread canceller([&] {
            std::this_thread::sleep_for(milliseconds(300));
            cancel = true;
        });
        const auto started = Clock::now();
        // The cancel flag is the fourth argument; the fetch is expected to watch it while waiting.
        const TorznabOutcome outcome = fetch_torznab(
            {"test", server.url("/api"), ""}, "x", [](const auto&) { return true; }, &cancel);
        const auto took = Clock::now() - started;
        canceller.join();
        EXPECT_EQ(outcome.status, TorznabStatus::stopped) << c.what;
        EXPECT_EQ(outcome.requests, 1) << c.what;
        // Far below both the trickle's ten seconds and the 20 second wait, so the fetch did not
        // sit out either.
        EXPECT_LT(took, milliseconds(2000)) << c.what;
    }
}

TEST(TorznabSource, RateLimitedAnswersAreAskedAgainWhenTheirWaitFits) {
    struct Case {
        const char* what;
        // "none" sends the limited answer without a Retry-After header.
        std::vector<std::string> retry_after;  // the answers in turn, the last one repeated: "" has an item
        int status;
        TorznabStatus outcome;
        std::string word;
        int requests;
        milliseconds at_least;
    };
    // An HTTP-date two seconds ahead in GMT; being whole seconds, the real wait may be a little
    // over one second, which is why its case expects at least 900 ms.
    const auto in_two_seconds = [] {
        const std::time_t when = std::time(nullptr) + 2;
        char text[64];
        std::tm parts{};
        gmtime_r(&when, &parts);
        std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
        return std::string(text);
    };
    // With the 5000 ms timeout, a 120 second wait is not attempted and the fetch ends at once; a
    // second limited answer after one retry ends it as rate limited; a 429 without Retry-After is
    // a plain HTTP error.
    const Case cases[] = {
        {"429, a second's wait", {"1", ""}, 429, TorznabStatus::ok, "ok", 2, milliseconds(900)},
        {"503, a date", {in_two_seconds(), ""}, 503, TorznabStatus::ok, "ok", 2, milliseconds(900)},
        {"a wait past the time left",
         {"120"},
         429,
         TorznabStatus::rate_limited,
         "rate limited, retry after 120 s",
         1,
         milliseconds(0)},
        {"limited again",
         {"1", "1"},
         503,
         TorznabStatus::rate_limited,
         "rate limited, retry after 1 s",
         2,
         milliseconds(900)},
        {"no Retry-After", {"none"}, 429, TorznabStatus::http_error, "HTTP 429", 1, milliseconds(0)},
    };
    for (const Case& c : cases) {
        std::mutex mutex;
        std::size_t answered = 0;
        ScriptedServer server([&](Exchange& ex) {
            std::string wait;
            {
                std::lock_guard lock(mutex);
                // Picks this request's answer by its turn, the last one repeating once the list
                // runs out; `answered` is changed only under the mutex.
                wait = c.retry_after[std::min(answered++, c.retry_after.size() - 1)];
            }
            if (wait.empty()) {
                ex.send(http_response("200 OK", "", one_item_feed));
            } else {
                ex.send(http_response(std::to_string(c.status) + " Limited",
                                      wait == "none" ? "" : "Retry-After: " + wait + "\r\n", "slow down"));
            }
        });
        const auto started = Clock::now();
        // A 5000 ms timeout, the time a Retry-After wait must fit into.
        const TorznabOutcome outcome =
            fetch_torznab({"test", server.url("/api"), "", milliseconds(5000)}, "x", [](const auto&) { return true; });
        const auto took = Clock::now() - started;
        EXPECT_EQ(outcome.status, c.outcome) << c.what;
        EXPECT_EQ(outcome.word(), c.word) << c.what;
        EXPECT_EQ(outcome.requests, c.requests) << c.what;
        // The one-item feed is the only answer with rows, so only an ok outcome counts a row.
        EXPECT_EQ(outcome.rows, c.outcome == TorznabStatus::ok ? 1 : 0) << c.what;
        EXPECT_GE(took, c.at_least) << c.what;
        EXPECT_LT(took, c.at_least + milliseconds(2500)) << c.what;
    }
}

// The header lines of a request (its request line left out), in lower case.
std::string header_lines(const testing::ReceivedRequest& request) {
    // Keeps the head up to the blank line, then cuts from the first CRLF, so the request line goes
    // and every header line starts with "\r\n". With no CRLF, the min turns npos into the head's
    // size and the result is empty.
    const std::string head = request.raw.substr(0, request.raw.find("\r\n\r\n"));
    return to_lower(head.substr(std::min(head.size(), head.find("\r\n"))));
}

TEST(TorznabSource, NoRequestCarriesAReferer) {
    const std::string key = "s3cr3tkey";
    ScriptedServer elsewhere(
        [&](Exchange& ex) {
            const bool caps = ex.request.target.find("t=caps") != std::string::npos;
            ex.send(http_response("200 OK", "", caps ? "<caps/>" : one_item_feed));
        },
        "127.0.0.2");
    // The indexer sends every request on to another host, its key left behind.
    ScriptedServer indexer([&](Exchange& ex) {
        // Cuts the target from "&apikey=" to its end, then redirects to the same target on the
        // other host.
        std::string target = ex.request.target;
        target.erase(target.find("&apikey="));
        ex.send(http_response("302 Found", "Location: " + elsewhere.url(target) + "\r\n", ""));
    });
    // check_torznab makes a caps request and a search; both must succeed through the redirect.
    const TorznabCheck check = check_torznab({"test", indexer.url("/api"), key}, "x");
    EXPECT_EQ(check.caps.status, TorznabStatus::ok);
    EXPECT_EQ(check.search.status, TorznabStatus::ok);
    EXPECT_EQ(check.search.rows, 1);
    // Two requests on each host: caps and search, each asked once before and once after the
    // redirect.
    ASSERT_EQ(indexer.requests().size(), 2u);
    ASSERT_EQ(elsewhere.requests().size(), 2u);
    for (const auto* server : {&indexer, &elsewhere}) {
        for (const testing::ReceivedRequest& request : server->requests()) {
            const std::string lines = header_lines(request);
            // Header lines only: the key may sit in the first host's request target, but no
            // header, such as a Referer naming the original URL, may carry it.
            EXPECT_EQ(lines.find(key), std::string::npos) << request.raw;
            EXPECT_EQ(lines.find("\r\nreferer:"), std::string::npos) << request.raw;
        }
    }
}

// What the probe (one fetch in a process of its own) printed: its outcome, then its peak resident set.
struct Probed {
    std::string output;
    long peak_kb = 0;
    // Stays -1 when the spawn failed or the probe did not exit normally.
    int exit_code = -1;
};

// Runs the probe program named by TORZNAB_PROBE with the URL, reading its standard output through
// a pipe until the probe closes it.
Probed probe(const std::string& url) {
    Probed probed;
    int out[2];
    if (pipe(out) != 0) {
        return probed;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the pipe's write end becomes standard output and both original pipe descriptors
    // are closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::string program = TORZNAB_PROBE;
    std::string address = url;
    // posix_spawn takes mutable char pointers, hence the two string copies.
    char* argv[] = {program.data(), address.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end, so the read loop sees end of file once the child exits.
    close(out[1]);
    char buffer[256];
    for (ssize_t got = 0; (got = read(out[0], buffer, sizeof buffer)) > 0;) {
        probed.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(out[0]);
    int status = 0;
    if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        probed.exit_code = WEXITSTATUS(status);
    }
    // The last line is the peak; the rest is the outcome.
    const auto last = probed.output.rfind('\n', probed.output.size() < 2 ? 0 : probed.output.size() - 2);
    if (last != std::string::npos) {
        probed.peak_kb = std::atol(probed.output.c_str() + last + 1);
        probed.output.resize(last + 1);
    }
    return probed;
}

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer the figure would be the sanitizer's own memory, so the peak is not
// checked.
constexpr bool memory_measured = false;  // the sanitizer's shadow memory and quarantine would be the figure
#else
constexpr bool memory_measured = true;
#endif

// `head`, `unit` as often as `units` says and as fits, spaces, then `tail`: `size` bytes in all.
std::string filled(const std::string& head, const std::string& unit, std::size_t units, const std::string& tail,
                   std::size_t size) {
    // `size` must be at least head and tail together. For head "ab", unit "<a/>", two units, tail
    // "z" and size 10: one unit fits (2 + 4 + 1 ≤ 10), a second would not (11), so the result is
    // "ab<a/>" padded with three spaces, then "z".
    std::string document = head;
    document.reserve(size);
    for (std::size_t n = 0; n < units && document.size() + unit.size() + tail.size() <= size; ++n) {
        document += unit;
    }
    document.resize(size - tail.size(), ' ');
    return document + tail;
}

TEST(TorznabSource, AnAnswerPastEightMebibytesIsRefusedAndTheWorstOneAcceptedStaysSmall) {
    // The Torznab answer cap, 8 MiB, far below the transport's 64 MiB.
    constexpr std::size_t cap = std::size_t{8} << 20;
    // As a unit count, no limit but the size.
    constexpr std::size_t all = SIZE_MAX;
    const std::string open = "<?xml version=\"1.0\"?><rss><channel>";
    const std::string one_item = "<item><title>a</title><guid>g</guid></item>";
    const std::string close = "</channel></rss>";
    // Counts tags as '<' characters, so attributes inside one tag add nothing.
    const auto tags = [](const std::string& text) {
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '<'));
    };
    // How many more tags may come between the opening and closing parts before the document
    // reaches torznab_max_tags.
    const std::size_t tags_left = torznab_max_tags - tags(open + close);
    // The probe prints the word, then the row count; a refused answer hands on no rows.
    const std::string too_large = "answer too large 0\n";
    struct Case {
        const char* what;
        std::string document;
        std::string output;
        // The peak, in kB, that a case must stay under unless it names its own.
        long peak_kb = 200'000;
    };
    // Past the byte cap or the tag limit the answer is too large even when every byte is valid; at
    // exactly the cap it is accepted. Nesting up to the tag limit is never closed, so it is
    // malformed; thousands of attributes on one element are one tag and the answer is ok.
    const Case cases[] = {
        {"one byte over, well-formed", filled(open + one_item, "", 0, close, cap + 1), too_large},
        // Not read to its end: the transfer stops at the cap, long before the transport's own.
        {"five times the cap", filled(open + one_item, "", 0, close, 5 * cap), too_large, 60'000},
        {"the cap exactly, well-formed", filled(open + one_item, "", 0, close, cap), "ok 1\n"},
        {"8 MiB of empty items", filled(open, "<item/>", all, close, cap), too_large},
        {"8 MiB of text between empty elements", filled(open, "x<a/>", all, close, cap), too_large},
        {"8 MiB of nesting", filled(open, "<a>x", all, "", cap), too_large},
        {"empty items up to the tag limit", filled(open, "<item/>", tags_left, close, cap),
         "ok " + std::to_string(tags_left) + "\n"},
        {"nesting up to the tag limit", filled(open, "<a>x", torznab_max_tags - tags(open), "", cap),
         "malformed answer 0\n"},
        {"one element's attributes",
         filled(open + "<item><title>t</title><a", " b=\"\"", all, "/></item>" + close, cap), "ok 1\n"},
    };
    for (const Case& c : cases) {
        // Any later page is an empty channel, so the fetch stops after its second request.
        const std::string empty = open + close;
        ScriptedServer server([&](Exchange& ex) {
            const bool first = query_number(ex.request.target, "offset") == 0;
            ex.send(http_response("200 OK", "Content-Type: application/rss+xml\r\n", first ? c.document : empty));
        });
        const Probed probed = probe(server.url("/api"));
        // Exit code 0 also means the probe found its VmHWM line.
        ASSERT_EQ(probed.exit_code, 0) << c.what << ": " << probed.output;
        EXPECT_EQ(probed.output, c.output) << c.what;
        if (memory_measured) {
            EXPECT_GT(probed.peak_kb, 0) << c.what;
            EXPECT_LT(probed.peak_kb, c.peak_kb) << c.what;
        }
    }
}

}  // namespace
}  // namespace lunvek
