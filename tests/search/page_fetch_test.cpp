// A result page that broke off or whose connection failed is asked once more and, cut again, is no page; one
// that does not come whole within the page's time limit is not asked again. The definition writer's check
// says which of the two it met.
#include "search/page_fetch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "search/site_check.h"
#include "tests/net/scripted_server.h"

namespace lunvek::testing {
namespace {

using namespace std::chrono_literals;

const std::string page = "<li><b>one</b> btih:0123456789abcdef0123456789abcdef01234567</li>";

// Promises far more than it sends, then closes: the rows that came would read as a whole page.
void cut(Exchange& exchange) {
    exchange.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + page);
    exchange.close();
}

// Two bytes a second: never still long enough for the stall limit. It gives up after ten seconds, so that a
// request without an end fails the test instead of hanging it.
void trickle(Exchange& exchange) {
    exchange.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
    for (int second = 0; second < 10 && exchange.send("<b") && exchange.pause(1s); ++second) {
    }
    exchange.close();
}

void whole(Exchange& exchange) {
    exchange.send(http_response("200 OK", "", page));
}

// Answers the first request with `first`, every later one with `later`.
Script first_then(Script first, Script later) {
    auto asked = std::make_shared<std::atomic<int>>(0);
    return [=](Exchange& exchange) { (asked->fetch_add(1) == 0 ? first : later)(exchange); };
}

TEST(PageFetch, ACutOrFailedAnswerIsAskedOnceMoreAndALateOneNever) {
    const struct {
        const char* name;
        Script script;
        std::string body;
        int status;
        bool cut_short, timed_out;
        std::size_t requests;
    } cases[] = {
        {"whole at once", whole, page, 200, false, false, 1},
        {"cut, then whole", first_then(cut, whole), page, 200, false, false, 2},
        {"closed unanswered, then whole", first_then([](Exchange& ex) { ex.close(); }, whole), page, 200, false, false,
         2},
        {"cut twice", cut, "", 0, true, false, 2},
        {"a trickle past the time limit", trickle, "", 0, false, true, 1},
        {"an error status is an answer", [](Exchange& ex) { ex.send(http_response("500 Oops", "", "")); }, "", 500,
         false, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.script);
        const auto started = std::chrono::steady_clock::now();
        const PageAnswer answer = fetch_page(server.url("/s?q=one"), nullptr, {}, 1500ms);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
        EXPECT_EQ(answer.body, c.body);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.cut_short, c.cut_short);
        EXPECT_EQ(answer.timed_out, c.timed_out);
        EXPECT_EQ(server.requests().size(), c.requests);
    }
}

TEST(SiteCheck, ACutOrTricklingPageFailsAndSaysWhy) {
    const struct {
        const char* name;
        Script script;
        int status;
        const char* said;
    } cases[] = {
        {"cut short", cut, site_check_unreachable, ": the page was cut short"},
        {"trickling", trickle, site_check_unreachable, ": timed out: no whole page within 1.5 s"},
        {"whole", whole, site_check_found, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.script);
        const std::filesystem::path file = std::filesystem::temp_directory_path() / "page-fetch-check.toml";
        std::ofstream(file)
            << "version = 1\nname = \"Checked\"\nbase_url = \"" << server.url("")
            << "\"\nencoding = \"utf-8\"\nsearch_path = \"/s?q={keyword}\"\nno_results = 'nothing'\nmode = \"row\"\n"
               "row = '<li>[\\s\\S]*?</li>'\n[fields.name]\nexpression = '<b>(.*?)</b>'\n"
               "[fields.infohash]\nexpression = 'btih:(\\w+)'\n";
        std::ostringstream out, err;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(check_site(file, "one", out, err, 1500ms), c.status) << out.str() << err.str();
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
        if (*c.said) {
            EXPECT_EQ(err.str().rfind(server.url("/s?q=one") + c.said, 0), 0u) << err.str();
        } else {
            EXPECT_EQ(err.str(), "");
            EXPECT_NE(out.str().find("results on this page: 1\n"), std::string::npos) << out.str();
        }
    }
}

}  // namespace
}  // namespace lunvek::testing
