// The timed request: its own wire profile, the bound on the caller's wait, the abandoned worker, the
// window hook, and its cookie step into the shared store.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/cookie_store.h"
#include "net/http_request.h"
#include "net/http_request_timed.h"
#include "net/internal/timed_request_worker.h"
#include "net_test_support.h"

namespace lunvek {
namespace {

using namespace std::chrono_literals;
using testing::answer;
using testing::Exchange;
using testing::header_lines;
using testing::http_response;
using testing::ScriptedServer;

constexpr const char* timed_accept =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";

void wait_for_workers_to_end() {
    for (int i = 0; i < 1000 && timed_request_workers_running() > 0; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(timed_request_workers_running(), 0);
}

class TimedRequest : public ::testing::Test {
  protected:
    void TearDown() override {
        set_timed_request_wait_hook(nullptr);
        wait_for_workers_to_end();
    }
};

TEST_F(TimedRequest, WaitIsTheLimitInMillisecondsAndZeroMeansNinetySeconds) {
    EXPECT_EQ(timed_request_wait(0), 90s);
    EXPECT_EQ(timed_request_wait(10), 10000ms);
    EXPECT_EQ(timed_request_wait(1), 1000ms);
    EXPECT_EQ(timed_request_wait(-5), 90s);  // a negative limit never means "wait almost for ever"
    EXPECT_EQ(timed_request_wait(3000000), std::chrono::milliseconds(3000000000LL));  // no overflow
}

TEST_F(TimedRequest, VersionCheckRequestOnTheWire) {
    ScriptedServer server(answer("20150117", "X-V: 1\r\n"));
    const Text url = server.url("/soft/version.html");
    TimedRequestOptions options;
    options.method = "GET";
    options.time_limit = 10;
    EXPECT_EQ(http_request_timed(url, options), "20150117");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].raw, "GET /soft/version.html HTTP/1.1\r\nHost: " + server.host_port() +
                                            "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n" +
                                            timed_accept + "Referer: " + url + "\r\nAccept-Language: zh-cn\r\n\r\n");
    EXPECT_EQ(options.response_headers, "HTTP/1.1 200 OK\r\nX-V: 1\r\nContent-Length: 8\r\n");
    EXPECT_EQ(http_request_timed(url, "GET", {}, {}, 10), "20150117");  // the version check's own call
}

TEST_F(TimedRequest, MethodsBodiesAndHeaderDefaults) {
    ScriptedServer server(answer("ok"));
    const Text url = server.url("/m");
    const struct {
        const char* method;
        const char* post_text;
        const char* headers;
        const char* verb;
        const char* added;  // the lines after Host and User-Agent; {url} is the URL
        const char* body;
    } cases[] = {
        {"post", "a=1", "", "POST",
         "{accept}Referer: {url}\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 3\r\n",
         "a=1"},
        {"get", "ignored", "", "GET", "{accept}Referer: {url}\r\nAccept-Language: zh-cn\r\n", ""},
        {"", "", "", "GET", "{accept}Referer: {url}\r\nAccept-Language: zh-cn\r\n", ""},
        // A HEAD request carries no body, so it declares none, whatever post text it was given.
        {"HEAD", "", "", "HEAD", "{accept}Referer: {url}\r\nAccept-Language: zh-cn\r\n", ""},
        {"head", "a=1", "", "HEAD", "{accept}Referer: {url}\r\nAccept-Language: zh-cn\r\n", ""},
        {"put", "xyz", "", "PUT",
         "{accept}Referer: {url}\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 3\r\n",
         "xyz"},
        // Searches ignore case: a caller's own lines are kept and not repeated.
        {"GET", "", "accept: text/html\r\nREFERER: r\r\naccept-language: en\r\n", "GET",
         "accept: text/html\r\nREFERER: r\r\naccept-language: en\r\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.headers);
        const Bytes body = http_request_timed(url, c.method, c.post_text, c.headers, 10);
        EXPECT_EQ(body, std::string(c.verb) == "HEAD" ? "" : "ok");
        const auto sent = server.requests().back();
        EXPECT_EQ(sent.method, c.verb);
        EXPECT_EQ(sent.body, c.body);
        std::string added = c.added;
        for (const auto& [key, value] :
             {std::pair<std::string, std::string>{"{accept}", timed_accept}, {"{url}", url}}) {
            if (const auto at = added.find(key); at != std::string::npos) {
                added.replace(at, key.size(), value);
            }
        }
        EXPECT_EQ(header_lines(sent.raw), "Host: " + server.host_port() +
                                              "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n" +
                                              added);
    }
}

TEST_F(TimedRequest, HttpsAddressIsFetchedOverPlainHttpAndBlankProxyMeansDirect) {
    ScriptedServer server(answer("plain"));
    TimedRequestOptions options;
    options.proxy = "   ";
    options.user_name = "  ";
    EXPECT_EQ(http_request_timed("https://" + server.host_port() + "/x", options), "plain");
    EXPECT_EQ(server.requests().back().target, "/x");
    EXPECT_EQ(server.requests().back().raw.find("Authorization:"), std::string::npos);
}

TEST_F(TimedRequest, ProxyAndCredentials) {
    ScriptedServer proxy(answer("proxied"));
    TimedRequestOptions options;
    options.proxy = proxy.host_port();
    options.user_name = "user";
    options.password = "pw";
    EXPECT_EQ(http_request_timed("http://127.0.0.1:9/v.html", options), "proxied");
    const std::string sent = proxy.requests().back().raw;
    EXPECT_EQ(sent.substr(0, sent.find("\r\n")), "GET http://127.0.0.1:9/v.html HTTP/1.1");
    EXPECT_NE(sent.find("\r\nAuthorization: Basic dXNlcjpwdw==\r\n"), std::string::npos);
}

TEST_F(TimedRequest, SilentServerTimesOutAtTheLimit) {
    ScriptedServer server([](Exchange& ex) { ex.stay_silent(); });
    TimedRequestOptions options;
    options.time_limit = 1;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(http_request_timed(server.url("/slow"), options), "");
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, 1s);
    EXPECT_LT(waited, 3s);
    EXPECT_EQ(options.response_headers, "");  // the worker had emptied the buffer
}

TEST_F(TimedRequest, AbandonedWorkerFinishingLaterChangesNothing) {
    ScriptedServer server([](Exchange& ex) {
        ex.pause(2500ms);  // well after the limit and libcurl's next look at the cancel flag
        ex.send(http_response("200 OK", "Set-Cookie: late=1; path=/late\r\n", "late body"));
    });
    TimedRequestOptions options;
    options.time_limit = 1;
    const Bytes body = http_request_timed(server.url("/late/x"), options);
    EXPECT_EQ(body, "");
    const Text headers_at_return = options.response_headers;

    std::this_thread::sleep_for(2000ms);  // the server answers meanwhile
    wait_for_workers_to_end();
    EXPECT_EQ(options.response_headers, headers_at_return);
    for (const Text& line : stored_cookies()) {
        EXPECT_EQ(line.find("\tlate\t"), std::string::npos) << line;
    }
}

TEST_F(TimedRequest, WaitHookKeepsTheWindowAliveButNeverExtendsTheLimit) {
    std::atomic<int> calls{0};
    set_timed_request_wait_hook([&] {
        ++calls;
        return true;  // as on the window thread
    });
    ScriptedServer slow([](Exchange& ex) {
        ex.pause(300ms);
        ex.send(http_response("200 OK", "", "after a while"));
    });
    EXPECT_EQ(http_request_timed(slow.url("/"), "GET", {}, {}, 5), "after a while");
    EXPECT_GT(calls.load(), 5);

    ScriptedServer silent([](Exchange& ex) { ex.stay_silent(); });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(http_request_timed(silent.url("/"), "GET", {}, {}, 1), "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);

    // A thread without a window: the hook says so once and the thread simply waits.
    calls = 0;
    set_timed_request_wait_hook([&] {
        ++calls;
        return false;
    });
    EXPECT_EQ(http_request_timed(slow.url("/"), "GET", {}, {}, 5), "after a while");
    EXPECT_EQ(calls.load(), 1);
}

TEST_F(TimedRequest, StoredCookiesAreSentByHttpRequest) {
    // A host of its own, so that its root-path cookie meets no other test.
    ScriptedServer server(
        [](Exchange& ex) {
            if (ex.request.target == "/soft/deep/set") {
                ex.send(http_response("200 OK", "Set-Cookie: sid=abc; path=/\r\nSet-Cookie: auto=1\r\n", "set"));
            } else {
                ex.send(http_response("200 OK", "", "page"));
            }
        },
        "127.0.0.2");
    EXPECT_EQ(http_request_timed(server.url("/soft/deep/set")), "set");
    // "auto" came without a path: the cookie step stores it for the whole host, beyond "/soft/deep".
    EXPECT_EQ(http_request(server.url("/other")), "page");
    const std::string raw = server.requests().back().raw;
    EXPECT_NE(raw.find("\r\nCookie: "), std::string::npos) << raw;
    EXPECT_NE(raw.find("sid=abc"), std::string::npos) << raw;
    EXPECT_NE(raw.find("auto=1"), std::string::npos) << raw;

    // A redirect to another host: the cookies its answer sets belong to that host, not to the one asked,
    // however the Location writes the host (user-info before it is not the host).
    ScriptedServer elsewhere(
        [](Exchange& ex) {
            const std::string name = ex.request.target == "/landing" ? "planted" : "sneaked";
            ex.send(http_response("200 OK", "Set-Cookie: " + name + "=1; path=/\r\n", "landed"));
        },
        "127.0.0.4");
    ScriptedServer moving(
        [&elsewhere](Exchange& ex) {
            const std::string location = ex.request.target == "/soft/version.html"
                                             ? elsewhere.url("/landing")
                                             : "http://127.0.0.5:@" + elsewhere.host_port() + "/sneaking";
            ex.send(http_response("302 Found", "Location: " + location + "\r\n", "moved"));
        },
        "127.0.0.5");
    for (const char* path : {"/soft/version.html", "/soft/user-info"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(http_request_timed(moving.url(path)), "landed");
    }
    // Nor does the Referer, which names the address asked.
    for (const testing::ReceivedRequest& request : elsewhere.requests()) {
        EXPECT_EQ(request.raw.find("\r\nReferer:"), std::string::npos) << request.raw;
    }
    HttpRequestOptions own_cookies;  // the store's cookies for the asked host, and no redirect to collect more
    own_cookies.no_redirect = true;
    http_request(moving.url("/soft/version.html"), own_cookies);
    EXPECT_EQ(moving.requests().back().raw.find("planted"), std::string::npos) << moving.requests().back().raw;
    EXPECT_EQ(moving.requests().back().raw.find("sneaked"), std::string::npos) << moving.requests().back().raw;
    http_request(elsewhere.url("/other"));
    EXPECT_NE(elsewhere.requests().back().raw.find("planted=1"), std::string::npos);
    EXPECT_NE(elsewhere.requests().back().raw.find("sneaked=1"), std::string::npos);
}

// The value the store holds for cookie `name` of `host`, or nothing. An expired entry the store still lists
// is never sent again: it counts as gone.
std::optional<std::string> stored_value(const std::string& host, const std::string& name) {
    for (const Text& line : stored_cookies()) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
            fields.push_back(line.substr(start, tab - start));
        }
        fields.push_back(line.substr(start));
        const long long expires = fields.size() == 7 ? std::stoll(fields[4]) : 0;
        if (expires != 0 && expires < static_cast<long long>(std::time(nullptr))) {
            continue;
        }
        if (fields.size() == 7 && (fields[0] == host || fields[0] == "#HttpOnly_" + host) && fields[5] == name) {
            return fields[6];
        }
    }
    return std::nullopt;
}

// Cookies of a response that is not kept never reach the store, however they are written, and what other
// requests store meanwhile is never taken back; a kept response's deletions do reach it.
TEST_F(TimedRequest, OnlyAKeptResponseChangesTheStoreAndOnlyWithItsOwnCookies) {
    const std::string pad = "X-Pad: " + std::string(1100, 'p') + "\r\n";  // the block no longer fits
    enum class Kind { long_block, long_block_while_another_host_changes, abandoned_in_body, kept_deletion };
    const struct {
        const char* what;
        Kind kind;
        std::string set_cookie;  // the response's header line
        std::string name;        // the cookie it names
    } cases[] = {
        {"empty value", Kind::long_block, "Set-Cookie: empty=\r\n", "empty"},
        {"name ending in a lone high byte", Kind::long_block, "Set-Cookie: high\xB0\xB1\xB2=1; path=/\r\n",
         "high\xB0\xB1\xB2"},
        {"no space after the colon", Kind::long_block, "Set-Cookie:tight=1\r\n", "tight"},
        {"same name changed on another host meanwhile", Kind::long_block_while_another_host_changes,
         "Set-Cookie: same=mine\r\n", "same"},
        {"abandoned after its headers", Kind::abandoned_in_body, "Set-Cookie: gone=1\r\n", "gone"},
        {"a kept response deletes", Kind::kept_deletion, "Set-Cookie: del=; Max-Age=0\r\n", "del"},
    };
    int host_number = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string host = "127.0.0." + std::to_string(host_number++);
        const std::string other_host = "127.0.0." + std::to_string(host_number++);
        std::atomic<bool> other_changed{false};
        ScriptedServer server(
            [&](Exchange& ex) {
                if (c.kind == Kind::long_block_while_another_host_changes) {
                    for (int i = 0; i < 500 && !other_changed; ++i) {
                        ex.pause(10ms);
                    }
                }
                if (c.kind == Kind::abandoned_in_body) {
                    const std::string whole = http_response("200 OK", c.set_cookie, std::string(4000, 'b'));
                    ex.send(whole.substr(0, whole.size() - 2000));
                    ex.pause(2500ms);
                    ex.send(whole.substr(whole.size() - 2000));
                    return;
                }
                ex.send(http_response("200 OK", c.set_cookie + (c.kind == Kind::kept_deletion ? "" : pad), "body"));
            },
            host);
        ScriptedServer other([](Exchange& ex) { ex.send(http_response("200 OK", "Set-Cookie: same=new\r\n", "")); },
                             other_host);
        store_cookie(other_host, "same", "old");
        store_cookie(host, "del", "1");

        TimedRequestOptions options;
        options.time_limit = c.kind == Kind::abandoned_in_body ? 1 : 10;
        Bytes body;
        std::thread caller([&] { body = http_request_timed(server.url("/x"), options); });
        if (c.kind == Kind::long_block_while_another_host_changes) {
            for (int i = 0; i < 500 && server.requests().empty(); ++i) {
                std::this_thread::sleep_for(10ms);
            }
            http_request(other.url("/"));  // the store's "same" of the other host becomes "new" mid-transfer
            other_changed = true;
        }
        caller.join();
        wait_for_workers_to_end();

        EXPECT_EQ(body, c.kind == Kind::abandoned_in_body ? "" : "body");
        EXPECT_EQ(stored_value(host, c.name), std::nullopt);
        EXPECT_EQ(stored_value(other_host, "same"),
                  c.kind == Kind::long_block_while_another_host_changes ? "new" : "old");
        if (c.kind != Kind::kept_deletion) {
            EXPECT_EQ(stored_value(host, "del"), "1");
        }
    }
}

// A kept handle's jar holds its last transfer's cookies: the next transfer on it must not bring back a
// cookie the store deleted in between.
TEST_F(TimedRequest, AReusedHandleBringsBackNoCookieTheStoreDeletedMeanwhile) {
    ScriptedServer server(
        [](Exchange& ex) {
            ex.send(http_response("200 OK", ex.request.target == "/set" ? "Set-Cookie: back=1\r\n" : "", "ok"));
        },
        "127.0.0.40");
    EXPECT_EQ(http_request_timed(server.url("/set")), "ok");
    ASSERT_EQ(stored_value("127.0.0.40", "back"), "1");
    store_cookie("127.0.0.40", "back", "1; max-age=0");
    ASSERT_EQ(stored_value("127.0.0.40", "back"), std::nullopt);
    EXPECT_EQ(http_request_timed(server.url("/plain")), "ok");
    EXPECT_EQ(server.connections(), 1);  // the same handle carried both
    EXPECT_EQ(stored_value("127.0.0.40", "back"), std::nullopt);
}

TEST_F(TimedRequest, LongHeaderBlockKeepsTheBodyButStoresNoCookie) {
    ScriptedServer server(
        [](Exchange& ex) {
            if (ex.request.target == "/long/x") {
                const std::string pad = "X-Pad: " + std::string(1100, 'p') + "\r\n";
                ex.send(http_response("200 OK", "Set-Cookie: toolong=1\r\n" + pad, "body"));
            } else {
                ex.send(http_response("200 OK", "", "page"));
            }
        },
        "127.0.0.3");
    store_cookie("127.0.0.3", "toolong", "0; path=/long");  // what the store held before
    TimedRequestOptions options;
    EXPECT_EQ(http_request_timed(server.url("/long/x"), options), "body");
    EXPECT_EQ(options.response_headers, std::string(1024, ' '));
    // Neither for the whole host nor under the path of the request that set it, where the earlier
    // cookie stays as it was.
    http_request(server.url("/other"));
    EXPECT_EQ(server.requests().back().raw.find("toolong"), std::string::npos) << server.requests().back().raw;
    http_request(server.url("/long/y"));
    EXPECT_EQ(server.requests().back().raw.find("toolong=1"), std::string::npos) << server.requests().back().raw;
    EXPECT_NE(server.requests().back().raw.find("toolong=0"), std::string::npos) << server.requests().back().raw;
}

TEST_F(TimedRequest, UnreachableServerGivesEmptyBytesQuickly) {
    int port;
    {
        ScriptedServer closed(answer(""));
        port = closed.port();
    }
    TimedRequestOptions options;
    options.time_limit = 5;
    EXPECT_EQ(http_request_timed("http://127.0.0.1:" + std::to_string(port) + "/", options), "");
    EXPECT_EQ(options.response_headers, std::string(1024, ' '));
}

TEST_F(TimedRequest, ProcessEndsCleanlyWhileAnAbandonedWorkerStillWaits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Never torn down: the worker is still inside its request when the process ends.
            static ScriptedServer* const silent = new ScriptedServer([](Exchange& ex) { ex.stay_silent(); });
            const bool empty = http_request_timed(silent->url("/"), "GET", {}, {}, 1).empty();
            std::exit(empty && timed_request_workers_running() == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(TimedRequest, ConcurrentCallsEachGetTheirOwnAnswer) {
    ScriptedServer server([](Exchange& ex) {
        ex.pause(std::chrono::milliseconds(ex.request.target.size() * 3));
        ex.send(http_response("200 OK", "", "answer to " + ex.request.target));
    });
    std::vector<std::thread> callers;
    for (int i = 0; i < 12; ++i) {
        callers.emplace_back([&server, i] {
            const std::string path = "/c" + std::to_string(i);
            for (int round = 0; round < 3; ++round) {
                EXPECT_EQ(http_request_timed(server.url(path), "GET", {}, {}, 10), "answer to " + path);
            }
        });
    }
    for (auto& caller : callers) {
        caller.join();
    }
}

TEST_F(TimedRequest, WorkerTakesOnlyARequestRecord) {
    EXPECT_FALSE(detail::timed_request_worker(nullptr));
    auto shared = std::make_shared<detail::TimedRequestShared>();
    shared->buffer.write_text("Other");
    shared->buffer.write_text("http://127.0.0.1:9/");
    EXPECT_FALSE(detail::timed_request_worker(shared));
    EXPECT_EQ(shared->buffer.data(), Bytes("Other\0http://127.0.0.1:9/\0", 26));
}

}  // namespace
}  // namespace lunvek
