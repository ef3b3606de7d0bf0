// Keep-alive connections are reused across http_request calls and threads, over plain HTTP and TLS, without
// changing what is sent or received, and never across a different proxy, trust, cookie handling or
// credentials. The latency relay the speed benchmark runs through is checked here for its accuracy.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "latency_proxy.h"
#include "net/http_request.h"
#include "net/http_request_timed.h"
#include "net/transfer_limits.h"
#include "net_test_support.h"

namespace lunvek {
namespace {

using testing::Exchange;
using testing::http_response;
using testing::LatencyProxy;
using testing::ScriptedServer;
using testing::TestCertificates;

// A page body that names its path, long enough to span several TCP segments.
std::string page_for(const std::string& path) {
    std::string body = "page " + path + "\n";
    while (body.size() < 20000) {
        body += "row of " + path + " ";
    }
    return body;
}

class ConnectionReuse : public ::testing::Test {
  protected:
    void TearDown() override { set_trusted_ca_file(""); }

    std::string base(const ScriptedServer& server, bool tls) const {
        return (tls ? "https://" : "http://") + server.host_port();
    }
    SSL_CTX* context(bool tls) const { return tls ? certificates_.server_context() : nullptr; }

    TestCertificates certificates_;
};

TEST_F(ConnectionReuse, SequentialRequestsRideFewConnectionsWithCompleteResponsesAndCookies) {
    ASSERT_TRUE(certificates_.ok());
    set_trusted_ca_file(certificates_.ca_file());
    constexpr int per_thread = 12;
    for (const bool tls : {false, true}) {
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(std::string(tls ? "https, " : "http, ") + std::to_string(threads) + " thread(s)");
            const std::string cookie = "reuse" + std::to_string(tls) + std::to_string(threads);
            ScriptedServer server(
                [&cookie](Exchange& ex) {
                    const std::string headers =
                        ex.request.target == "/first" ? "Set-Cookie: " + cookie + "=yes; path=/\r\n" : "";
                    ex.send(http_response("200 OK", headers, page_for(ex.request.target)));
                },
                "127.0.0.1", context(tls));
            const std::string site = base(server, tls);
            ASSERT_EQ(http_request(site + "/first", 0), page_for("/first"));

            std::vector<std::vector<std::string>> bodies(threads);
            std::vector<std::thread> workers;
            for (int t = 0; t < threads; ++t) {
                workers.emplace_back([&, t] {
                    for (int i = 0; i < per_thread; ++i) {
                        bodies[t].push_back(http_request(site + "/p" + std::to_string(t) + "-" + std::to_string(i), 0));
                    }
                });
            }
            for (std::thread& worker : workers) {
                worker.join();
            }
            for (int t = 0; t < threads; ++t) {
                for (int i = 0; i < per_thread; ++i) {
                    EXPECT_EQ(bodies[t][i], page_for("/p" + std::to_string(t) + "-" + std::to_string(i)));
                }
            }
            // One connection per thread at most, where a fresh one per call would make 1 + threads * 12.
            EXPECT_LE(server.connections(), threads);
            const auto requests = server.requests();
            ASSERT_EQ(requests.size(), 1u + threads * per_thread);
            for (std::size_t r = 1; r < requests.size(); ++r) {
                const std::string& raw = requests[r].raw;
                const std::size_t line = raw.find("\r\nCookie: ");
                ASSERT_NE(line, std::string::npos) << raw;
                EXPECT_NE(raw.substr(line, raw.find("\r\n", line + 2) - line).find(cookie + "=yes"), std::string::npos)
                    << raw;
            }
            // A call that carries its own cookies shares the connections but never the store's cookies.
            HttpRequestOptions own;
            own.send_cookies = "";
            EXPECT_EQ(http_request(site + "/own", own), page_for("/own"));
            EXPECT_EQ(server.requests().back().raw.find("Cookie:"), std::string::npos);
        }
    }
}

TEST_F(ConnectionReuse, ServerThatDropsAnIdleConnectionCostsNoFailedRequest) {
    ASSERT_TRUE(certificates_.ok());
    set_trusted_ca_file(certificates_.ca_file());
    const struct {
        const char* what;
        std::chrono::milliseconds idle_before_close;
    } cases[] = {
        {"closed at once, unannounced", std::chrono::milliseconds(0)},
        {"closed after a moment idle", std::chrono::milliseconds(50)},
    };
    for (const bool tls : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(tls ? "https: " : "http: ") + c.what);
            ScriptedServer server(
                [&c](Exchange& ex) {
                    ex.send(http_response("200 OK", "", page_for(ex.request.target)));
                    if (c.idle_before_close.count() > 0) {
                        ex.pause(c.idle_before_close);
                    }
                    ex.close();
                },
                "127.0.0.1", context(tls));
            for (int i = 0; i < 3; ++i) {
                const std::string path = "/again" + std::to_string(i);
                EXPECT_EQ(http_request(base(server, tls) + path, 0), page_for(path));
                std::this_thread::sleep_for(c.idle_before_close * 2);
            }
            EXPECT_EQ(server.connections(), 3);
            EXPECT_EQ(server.requests().size(), 3u);
        }
    }
}

TEST_F(ConnectionReuse, DifferentProxyOrTrustNeverRidesAnotherConnection) {
    ASSERT_TRUE(certificates_.ok());
    ScriptedServer origin([](Exchange& ex) { ex.send(http_response("200 OK", "", "origin")); });
    ScriptedServer proxy([](Exchange& ex) { ex.send(http_response("200 OK", "", "via proxy")); });
    for (int i = 0; i < 2; ++i) {
        HttpRequestOptions proxied;
        proxied.proxy = proxy.host_port();
        EXPECT_EQ(http_request(origin.url("/x"), proxied), "via proxy");
        HttpRequestOptions direct;
        direct.proxy = "";
        EXPECT_EQ(http_request(origin.url("/x"), direct), "origin");
    }
    EXPECT_EQ(origin.connections(), 1);
    EXPECT_EQ(proxy.connections(), 1);
    for (const auto& request : proxy.requests()) {
        EXPECT_EQ(request.target, origin.url("/x"));  // absolute form: only proxied calls arrived there
    }

    // A verified TLS connection is not lent to a call that would not trust the server.
    ScriptedServer secure([](Exchange& ex) { ex.send(http_response("200 OK", "", "secret")); }, "127.0.0.1",
                          certificates_.server_context());
    const std::string address = "https://" + secure.host_port() + "/";
    set_trusted_ca_file(certificates_.ca_file());
    EXPECT_EQ(http_request(address, 0), "secret");
    set_trusted_ca_file("");
    EXPECT_EQ(http_request(address, 0), "");
    set_trusted_ca_file(certificates_.ca_file());
    EXPECT_EQ(http_request(address, 0), "secret");
    EXPECT_EQ(secure.requests().size(), 2u);
    EXPECT_EQ(secure.connections(), 2);  // the kept one, and the refused handshake
}

// Timed requests reuse each other's connections too, but one its caller gave up on in mid-response is never
// lent to anyone: the next request, once the abandoned worker has ended, gets a complete answer of its own.
TEST(TimedRequestConnections, ReusedButNeverLentWhenAbandonedMidResponse) {
    using namespace std::chrono_literals;
    ScriptedServer server([](Exchange& ex) {
        const std::string whole = http_response("200 OK", "", page_for(ex.request.target));
        if (ex.request.target == "/slow") {
            ex.send(whole.substr(0, whole.size() / 2));
            ex.pause(3000ms);
            ex.send(whole.substr(whole.size() / 2));
            return;
        }
        ex.send(whole);
    });
    EXPECT_EQ(http_request_timed(server.url("/t1")), page_for("/t1"));
    EXPECT_EQ(http_request_timed(server.url("/t2")), page_for("/t2"));
    EXPECT_EQ(server.connections(), 1);

    TimedRequestOptions options;
    options.time_limit = 1;
    EXPECT_EQ(http_request_timed(server.url("/slow"), options), "");
    for (int i = 0; i < 500 && timed_request_workers_running() > 0; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(timed_request_workers_running(), 0);
    EXPECT_EQ(http_request_timed(server.url("/after")), page_for("/after"));
    EXPECT_EQ(server.connections(), 2);  // the cut-short one went with its worker
}

// Timed requests share a handle, and with it its kept-alive connection, only with the same credentials (blank
// counting as none): a server or proxy may hold an authentication on the connection it arrived on.
TEST(TimedRequestConnections, SharedOnlyBetweenTheSameCredentials) {
    struct Credentials {
        const char* user_name;
        const char* password;
    };
    const struct {
        const char* what;
        Credentials first, second;
        int connections;
    } cases[] = {
        {"the same user and password", {"user", "pw"}, {"user", "pw"}, 1},
        {"none, then blank ones", {"", ""}, {"  ", " "}, 1},
        {"only the password differs", {"user", "pw"}, {"user", "other"}, 2},
        {"only the user differs", {"user", "pw"}, {"other", "pw"}, 2},
        {"credentials, then none", {"user", "pw"}, {"", ""}, 2},
        {"the same characters, split differently", {"a\nb", "c"}, {"a", "b\nc"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedServer server([](Exchange& ex) { ex.send(http_response("200 OK", "", "ok")); });
        for (const Credentials& credentials : {c.first, c.second}) {
            TimedRequestOptions options;
            options.user_name = credentials.user_name;
            options.password = credentials.password;
            EXPECT_EQ(http_request_timed(server.url("/"), options), "ok");
        }
        EXPECT_EQ(server.connections(), c.connections);
    }
}

// A reused handle forgets the last request's options: a GET after a POST or a HEAD on the same kept-alive
// connection goes out byte for byte as a GET on a fresh one would.
TEST(ReusedHandle, AGetAfterAPostOrAHeadSendsExactlyAGet) {
    // A host of its own: no cookie of another test rides along.
    ScriptedServer server([](Exchange& ex) { ex.send(http_response("200 OK", "", "answer")); }, "127.0.0.41");
    const std::string url = server.url("/page");
    const std::string plain_get = testing::default_request_head("/page", server, url);
    for (const int before : {1, 2}) {  // a POST, and a GET that carries a body
        SCOPED_TRACE(before);
        HttpRequestOptions options;
        options.method = before;
        options.post_text = "a=1";
        options.headers = "X-Once: 1\r\n";
        EXPECT_EQ(http_request(url, options), "answer");
        EXPECT_EQ(http_request(url, 0), "answer");
        EXPECT_EQ(server.requests().back().raw, plain_get);
    }

    const std::string timed_get = "GET /page HTTP/1.1\r\nHost: " + server.host_port() +
                                  "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n"
                                  "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
                                  "application/x-shockwave-flash, application/vnd.ms-excel, "
                                  "application/vnd.ms-powerpoint, application/msword, */*\r\nReferer: " +
                                  url + "\r\nAccept-Language: zh-cn\r\n\r\n";
    for (const char* before : {"POST", "HEAD", "PUT"}) {
        SCOPED_TRACE(before);
        std::ignore = http_request_timed(url, before, "a=1", "X-Once: 1\r\n", 10);
        EXPECT_EQ(http_request_timed(url, "GET", {}, {}, 10), "answer");
        EXPECT_EQ(server.requests().back().raw, timed_get);
    }
    EXPECT_EQ(server.connections(), 2);  // one kept connection for each request kind
}

// The relay charges a new connection two round trips for one plain request (handshake, then request and
// answer) and a kept-alive one a single round trip, both within 10 %. The fastest of three tries is taken,
// so a busy machine cannot make the check fail where the relay itself is right.
TEST(LatencyRelay, ChargesTheRoundTripsOfADistantServer) {
    using namespace std::chrono;
    constexpr milliseconds round_trip{100};
    ScriptedServer server([](Exchange& ex) { ex.send(http_response("200 OK", "", "near")); });
    duration<double, std::milli> fresh = hours(1), reused = hours(1);
    for (int attempt = 0; attempt < 3; ++attempt) {
        LatencyProxy proxy(server.port(), round_trip);  // a new port: nothing to reuse yet
        ASSERT_TRUE(proxy.ok());
        const std::string url = "http://127.0.0.1:" + std::to_string(proxy.port()) + "/";
        for (auto* fastest : {&fresh, &reused}) {
            const auto start = steady_clock::now();
            EXPECT_EQ(http_request(url, 0), "near");
            *fastest = std::min(*fastest, duration<double, std::milli>(steady_clock::now() - start));
        }
        EXPECT_EQ(proxy.connections(), 1);
    }
    EXPECT_GE(fresh.count(), 2 * 0.9 * round_trip.count());
    EXPECT_LE(fresh.count(), 2 * 1.1 * round_trip.count());
    EXPECT_GE(reused.count(), 0.9 * round_trip.count());
    EXPECT_LE(reused.count(), 1.1 * round_trip.count());
}

}  // namespace
}  // namespace lunvek
