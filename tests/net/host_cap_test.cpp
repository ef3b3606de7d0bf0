// The connections' owners: at most four requests to one host in flight in the whole process, a request given
// up while it waits or while it is answered ends at once, and kept connections close after the idle time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "net/http_request.h"
#include "net/internal/host_slots.h"
#include "net/transfer_limits.h"
#include "net_test_support.h"

namespace lunvek {
namespace {

using testing::Exchange;
using testing::http_response;
using testing::ScriptedServer;
using namespace std::chrono_literals;

// Counts the requests a server is answering at once, across servers too.
struct Concurrency {
    std::atomic<int> now{0};
    std::atomic<int> most{0};

    void enter() {
        const int count = ++now;
        int seen = most.load();
        while (count > seen && !most.compare_exchange_weak(seen, count)) {
        }
    }
    void leave() { --now; }
};

template <typename Done>
bool wait_until(Done done, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST(HostCap, AtMostFourRequestsInFlightToOneHostWhateverTheThreads) {
    Concurrency both;
    Concurrency per_server[2];
    const auto script = [&](Concurrency& mine) {
        return [&](Exchange& ex) {
            mine.enter();
            both.enter();
            ex.pause(200ms);
            both.leave();
            mine.leave();
            ex.send(http_response("200 OK", "", "page " + ex.request.target));
        };
    };
    ScriptedServer first(script(per_server[0]));
    ScriptedServer second(script(per_server[1]));
    std::vector<std::string> bodies(16);
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i) {
        const ScriptedServer& server = i % 2 == 0 ? first : second;
        threads.emplace_back([&bodies, &server, i] { bodies[i] = http_request(server.url("/" + std::to_string(i))); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(bodies[i], "page /" + std::to_string(i));
    }
    for (const Concurrency& server : per_server) {
        EXPECT_LE(server.most, 4);
        EXPECT_GE(server.most, 2);  // the requests did overlap
    }
    EXPECT_GT(both.most, 4);  // the cap counts per host: another host's requests do not wait
}

TEST(HostCap, GivenUpRequestsEndAtOnceAndTheWaitingOnesNeverReachTheServer) {
    ScriptedServer server([](Exchange& ex) {
        if (ex.request.target != "/quick") {
            ex.pause(10s);  // wakes early when the server goes
        }
        ex.send(http_response("200 OK", "", "answer"));
    });
    std::atomic<bool> cancel{false};
    std::vector<std::string> bodies(6, "unset");
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i) {
        threads.emplace_back([&, i] {
            HttpRequestOptions options;
            options.cancel = &cancel;
            bodies[i] = http_request(server.url("/" + std::to_string(i)), options);
        });
    }
    ASSERT_TRUE(wait_until([&] { return server.requests().size() == 4; }));
    std::this_thread::sleep_for(100ms);  // time for a fifth to arrive, were the cap not kept
    EXPECT_EQ(server.requests().size(), 4u);

    const auto given_up = std::chrono::steady_clock::now();
    cancel = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - given_up, 1s);
    EXPECT_EQ(bodies, std::vector<std::string>(6, ""));
    // The two that waited never asked, and the given-up ones hold no slot any more.
    const auto asked_again = std::chrono::steady_clock::now();
    EXPECT_EQ(http_request(server.url("/quick")), "answer");
    EXPECT_LT(std::chrono::steady_clock::now() - asked_again, 1s);
    EXPECT_EQ(server.requests().size(), 5u);
}

// A request that gave up before its turn still gives its slot back after the host's last holder left and took
// the host's entry with it: the late release must find nothing to release, and the host keeps all its slots.
TEST(HostCap, AGivenUpSlotReleasedAfterItsHostWasForgottenLeavesTheHostWhole) {
    const std::string host = "http://given-up.invalid:1";
    const std::atomic<bool> given_up{true};
    auto holder = std::make_unique<detail::HostSlot>(host, nullptr);
    auto gave_up = std::make_unique<detail::HostSlot>(host, &given_up);
    ASSERT_TRUE(holder->held());
    ASSERT_FALSE(gave_up->held());
    holder.reset();
    gave_up.reset();
    // Four slots at once: a host whose count went wrong would make one of them wait until the watch gives up.
    std::atomic<bool> all_held{false};
    std::atomic<bool> waited_too_long{false};
    std::thread watch([&] {
        std::ignore = wait_until([&] { return all_held.load(); }, 5s);
        waited_too_long = true;
    });
    std::vector<std::unique_ptr<detail::HostSlot>> slots;
    for (int i = 0; i < detail::max_requests_per_host; ++i) {
        slots.push_back(std::make_unique<detail::HostSlot>(host, &waited_too_long));
        EXPECT_TRUE(slots.back()->held()) << i;
    }
    all_held = true;
    watch.join();
}

TEST(HostCap, KeptConnectionsCloseAfterTheIdleTime) {
    TransferLimits limits = transfer_limits();
    const TransferLimits saved = limits;
    limits.idle_connection_time = 1s;
    set_transfer_limits(limits);
    ScriptedServer server(testing::answer("kept"));
    EXPECT_EQ(http_request(server.url("/a")), "kept");
    EXPECT_EQ(http_request(server.url("/b")), "kept");
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(server.open_connections(), 1);
    const auto idle_from = std::chrono::steady_clock::now();
    EXPECT_TRUE(wait_until([&] { return server.open_connections() == 0; }));
    EXPECT_GE(std::chrono::steady_clock::now() - idle_from, 800ms);
    // The next request simply opens a new one.
    EXPECT_EQ(http_request(server.url("/c")), "kept");
    EXPECT_EQ(server.connections(), 2);
    set_transfer_limits(saved);
}

}  // namespace
}  // namespace lunvek
