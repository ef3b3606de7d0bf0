// The developer trace of failed requests: one line per failure, with the address and curl's own words.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "net/http_request.h"
#include "net/http_request_timed.h"
#include "net_test_support.h"
#include "tests/trace_recorder.h"

namespace lunvek {
namespace {

using testing::Exchange;
using testing::http_response;
using testing::ScriptedServer;

// A loopback port that is bound but not listening: every connection to it is refused at once.
class ClosedPort {
  public:
    // Binding to port 0 without listen makes the kernel assign a free port that stays reserved
    // while socket_ is open, yet every connection to it is refused.
    ClosedPort() {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "no loopback port to leave closed";
        }
        port_ = ntohs(address.sin_port);
    }
    // Closing the socket frees the port.
    ~ClosedPort() { ::close(socket_); }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  private:
    int socket_ = -1;
    int port_ = 0;
};

// Polls up to 1000 times at 10 ms, about 10 s, and reports whether every timed worker has ended.
bool wait_for_timed_workers() {
    for (int i = 0; i < 1000 && timed_request_workers_running() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return timed_request_workers_running() == 0;
}

// Each case clears the recorder, runs one failing request and expects exactly one line that begins
// with starts and ends with ends.
TEST(RequestTrace, EveryKindOfFailureLeavesOneLine) {
    const ClosedPort closed;
    ScriptedServer missing([](Exchange& ex) { ex.send(http_response("404 Not Found", {}, "gone")); });
    ScriptedServer silent([](Exchange& ex) { ex.stay_silent(); });
    // curl's own message for error 7, which both plain and timed requests to the closed port must
    // end with.
    const std::string refused = "Couldn't connect to server (curl error 7)";
    // The timed case passes 1 as its last argument and expects the line to name a 1 s limit; the
    // rejected address shows curl's added :80 port; apikey, ApiKey and token values all become
    // ***, so the masking ignores case.
    const struct {
        const char* name;
        std::function<Bytes()> request;
        std::string starts;  // the line begins with this...
        std::string ends;    // ...and ends with this
    } cases[] = {
        {"nothing listens", [&] { return http_request(closed.url("/search?keyword=a")); },
         "request to " + closed.url("/search?keyword=a") + " failed: ", refused},
        {"nothing listens, timed", [&] { return http_request_timed(closed.url("/soft/version.html")); },
         "request to " + closed.url("/soft/version.html") + " failed: ", refused},
        {"an error status", [&] { return http_request(missing.url("/hot")); },
         "request to " + missing.url("/hot") + " answered with status 404", ""},
        {"no answer in time", [&] { return http_request_timed(silent.url("/slow"), "GET", {}, {}, 1); },
         "timed request to " + silent.url("/slow") + " given up: no answer within 1 s", ""},
        {"an address curl rejects", [&] { return http_request("http://bad host/x"); },
         "request not made, curl rejects the address http://bad host:80/x: ", ""},
        // An indexer's key is part of its addresses; the trace names them without it.
        {"an error status, key in the query", [&] { return http_request(missing.url("/api?apikey=K3Y&q=x")); },
         "request to " + missing.url("/api?apikey=***&q=x") + " answered with status 404", ""},
        {"nothing listens, key in the query", [&] { return http_request(closed.url("/dl?q=1&ApiKey=K3Y")); },
         "request to " + closed.url("/dl?q=1&ApiKey=***") + " failed: ", refused},
        {"an address curl rejects, key in the query", [&] { return http_request("http://bad host/x?token=K3Y"); },
         "request not made, curl rejects the address http://bad host:80/x?token=***: ", ""},
    };
    // One recorder for all cases; clear() between them keeps each count to that case alone.
    testing::TraceRecorder recorder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.clear();
        const Bytes body = c.request();
        const std::vector<std::string> lines = recorder.messages();
        // ASSERT ends the whole test at the first case that leaves other than one line, so
        // lines[0] is read only when it exists; the streamed text shows a stray line.
        ASSERT_EQ(lines.size(), 1u) << (lines.empty() ? "" : lines[0]);
        EXPECT_TRUE(lines[0].starts_with(c.starts)) << lines[0];
        EXPECT_TRUE(lines[0].ends_with(c.ends)) << lines[0];
        // Rules out a line that passes both checks only because starts and ends overlap.
        EXPECT_GE(lines[0].size(), c.starts.size() + c.ends.size()) << lines[0];
    }
    // The worker given up on ends once curl sees the cancel flag; it adds nothing.
    EXPECT_TRUE(wait_for_timed_workers());
    // A request that succeeds leaves nothing.
    ScriptedServer fine(testing::answer("ok"));
    // The worker left over from the silent server is already gone, so any line now would come from
    // these successful requests.
    recorder.clear();
    EXPECT_EQ(http_request(fine.url("/")), "ok");
    EXPECT_EQ(http_request_timed(fine.url("/")), "ok");
    // Both the plain and the timed path must stay silent on success.
    EXPECT_EQ(recorder.messages(), std::vector<std::string>{});
}

}  // namespace
}  // namespace lunvek
