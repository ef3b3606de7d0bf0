// Hostile and broken servers: every case ends quietly with the body read so far, within the limits.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>

#include "net/http_request.h"
#include "net/transfer_limits.h"
#include "net_test_support.h"

namespace lunvek {
namespace {

using testing::answer;
using testing::Exchange;
using testing::http_response;
using testing::ScriptedServer;

// Short limits so that the stall and cap rules show within a second or two.
class HttpRequestFaults : public ::testing::Test {
  protected:
    // The limits are process-wide, so SetUp copies them before shortening them and TearDown puts
    // that copy back. Tests in other fixtures then see the original values again.
    void SetUp() override {
        saved_ = transfer_limits();
        TransferLimits shortened = saved_;
        shortened.stall_time = std::chrono::seconds(1);
        // 1 << 20 is 1048576 bytes. The endless-body cases below expect exactly this many bytes
        // back.
        shortened.max_body_bytes = 1 << 20;
        set_transfer_limits(shortened);
    }
    void TearDown() override { set_transfer_limits(saved_); }

  private:
    TransferLimits saved_;
};

// Built fresh instead of read from transfer_limits(), so the fixture's shortened values have no
// effect on what is checked here.
TEST_F(HttpRequestFaults, LimitsDefaultToTheDocumentedValues) {
    const TransferLimits defaults;
    EXPECT_EQ(defaults.connect_timeout, std::chrono::seconds(60));
    EXPECT_EQ(defaults.stall_time, std::chrono::seconds(30));
    EXPECT_EQ(defaults.max_body_bytes, 64u * 1024 * 1024);
}

// Nothing follows the connect, so the 1 s stall time ends the request. The 10 s bound only allows
// slack for scheduling.
TEST_F(HttpRequestFaults, SilentServerEndsAsAFailedRequest) {
    ScriptedServer server([](Exchange& ex) { ex.stay_silent(); });
    HttpRequestOptions options;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(http_request(server.url("/"), options), "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // A request that never got a header block reports its headers as 5000 spaces. The refused and
    // flooded cases below expect the same.
    EXPECT_EQ(options.response_headers, std::string(5000, ' '));
}

// Kept, and said to be cut short when the answer broke off: a failed request, whatever its status line says.
TEST_F(HttpRequestFaults, PartialBodiesAreKept) {
    // Each case runs its script on a fresh server. A null body selects the cap check. cut_short
    // defaults to false, which the trickle and endless cases rely on: a stall or the cap is not a
    // broken answer.
    const struct {
        const char* name;
        testing::Script script;
        const char* body;
        bool cut_short = false;
    } cases[] = {
        {"early close",
         [](Exchange& ex) {
             ex.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
             ex.close();
         },
         "0123456789", true},
        {"broken chunked encoding",
         [](Exchange& ex) {
             // "zz" is not a hex chunk size, so reading stops after "hello". The later "world"
             // chunk is never taken.
             ex.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nzz\r\nworld\r\n0\r\n\r\n");
             ex.close();
         },
         "hello", true},
        {"chunked body without its last chunk",
         [](Exchange& ex) {
             ex.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n");
             ex.close();
         },
         "hello", true},
        {"reset in the middle of the body",
         [](Exchange& ex) {
             ex.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
             ex.pause(std::chrono::milliseconds(100));  // the bytes before the reset are read
             ex.reset();
         },
         "0123456789", true},
        {"trickle then stall",
         [](Exchange& ex) {
             // Three bytes 200 ms apart stay under the 1 s stall time. Only the silence after them
             // ends the request, so all of "abc" arrives.
             ex.send("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n");
             for (const char c : std::string("abc")) {
                 ex.send(std::string(1, c));
                 ex.pause(std::chrono::milliseconds(200));
             }
             ex.stay_silent();
         },
         "abc"},
        {"endless chunked body",
         [](Exchange& ex) {
             ex.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
             // "1000" is the chunk-size line in hex for the 0x1000 = 4096 bytes that follow. send
             // fails once the client stops reading at the cap, which ends the loop.
             const std::string chunk = "1000\r\n" + std::string(0x1000, 'x') + "\r\n";
             while (ex.send(chunk)) {
             }
             ex.close();
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.script);
        HttpRequestOptions options;
        const Bytes body = http_request(server.url("/"), options);
        if (c.body != nullptr) {
            EXPECT_EQ(body, c.body);
        } else {
            // 256 chunks of 4096 bytes make 1 << 20, so the cap falls on a chunk boundary.
            EXPECT_EQ(body, std::string(1 << 20, 'x'));  // exactly the cap
        }
        // 17 is the length of the status line with its CR LF.
        EXPECT_EQ(options.response_headers.substr(0, 17), "HTTP/1.1 200 OK\r\n");
        EXPECT_EQ(options.cut_short, c.cut_short);
    }
    // A whole answer after them, on the same host, is not cut short.
    ScriptedServer whole(answer("whole"));
    HttpRequestOptions options;
    // A fresh server and options object. cut_short must come back false here, so it does not carry
    // over from the broken answers before.
    EXPECT_EQ(http_request(whole.url("/"), options), "whole");
    EXPECT_FALSE(options.cut_short);
}

TEST_F(HttpRequestFaults, PerRequestCapAndTimeLimitSayWhyTheRequestEnded) {
    // One byte every 200 ms stays under the 1 s stall time. Only a per-request time limit can end
    // this transfer.
    const auto trickle = [](Exchange& ex) {  // never stalls long enough for the layer's own limit
        ex.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
        while (ex.send("a") && ex.pause(std::chrono::milliseconds(200))) {
        }
    };
    const auto endless = [](Exchange& ex) {
        ex.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        const std::string chunk = "1000\r\n" + std::string(0x1000, 'x') + "\r\n";
        while (ex.send(chunk)) {
        }
        ex.close();
    };
    const struct {
        const char* name;
        testing::Script script;
        std::optional<std::size_t> cap;
        std::optional<std::chrono::milliseconds> limit;
        // SIZE_MAX cannot be a real expected size, so it serves as the marker for the timed case.
        std::size_t body_size;  // SIZE_MAX: any, as far as the time limit let it come
        bool cut, timed_out;
    } cases[] = {
        {"a body the size of the cap is whole", answer(std::string(100, 'x')), 100, std::nullopt, 100, false, false},
        {"one byte more is cut", answer(std::string(101, 'x')), 100, std::nullopt, 100, true, false},
        {"the layer's cap is the most a request gets", endless, std::size_t{4} << 20, std::nullopt, 1 << 20, true,
         false},
        {"unset: the layer's cap, said as well", endless, std::nullopt, std::nullopt, 1 << 20, true, false},
        {"a trickle ends at the time limit", trickle, std::nullopt, std::chrono::milliseconds(700), SIZE_MAX, false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.script);
        HttpRequestOptions options;
        options.max_body_bytes = c.cap;
        options.time_limit = c.limit;
        const auto started = std::chrono::steady_clock::now();
        const Bytes body = http_request(server.url("/"), options);
        if (c.body_size != SIZE_MAX) {
            EXPECT_EQ(body.size(), c.body_size);
        } else {
            EXPECT_LT(body.size(), 10u);
        }
        EXPECT_EQ(options.body_cut, c.cut);
        EXPECT_EQ(options.timed_out, c.timed_out);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    }
}

TEST_F(HttpRequestFaults, EndlessTrickleEndsWithWhatArrived) {
    ScriptedServer server([](Exchange& ex) {
        ex.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
        // The 1200 ms gaps exceed the 1 s stall time. The request ends after the first few bytes,
        // and the body holds only those 'a's.
        while (ex.send("a") && ex.pause(std::chrono::milliseconds(1200))) {
        }
    });
    const Bytes body = http_request(server.url("/"));
    EXPECT_FALSE(body.empty());
    EXPECT_LT(body.size(), 20u);
    EXPECT_EQ(body, std::string(body.size(), 'a'));
}

TEST_F(HttpRequestFaults, HeaderBlockBeyondTheBufferReadsAsSpaces) {
    // The block is reported while it fits 5000 bytes with its terminating zero.
    const auto block_of = [](std::size_t size, const std::string& extra) {
        // Builds a head of exactly `size` bytes by padding an X-Pad line. The 2 is that line's CR
        // LF. For 4999, the 'p' count is 4999 minus the head so far, minus 7 for "X-Pad: ", minus
        // 2.
        std::string head = "HTTP/1.1 200 OK\r\n" + extra + "Content-Length: 2\r\n";
        const std::string pad_start = "X-Pad: ";
        head += pad_start + std::string(size - head.size() - pad_start.size() - 2, 'p') + "\r\n";
        return head;
    };
    // 4999 bytes plus a terminating zero fit 5000; 5000 bytes do not. The larger block yields
    // spaces, and no cookie or Location is taken from it.
    for (const std::size_t size : {4999u, 5000u}) {
        SCOPED_TRACE(size);
        const std::string block = block_of(size, "Set-Cookie: big=1; path=/big-headers\r\nLocation: /there\r\n");
        ASSERT_EQ(block.size(), size);
        ScriptedServer server([&](Exchange& ex) { ex.send(block + "\r\nok"); });
        HttpRequestOptions options;
        // Without following redirects, the Location line is reported in redirect_url instead of
        // being fetched.
        options.no_redirect = true;
        EXPECT_EQ(http_request(server.url("/"), options), "ok");
        if (size == 4999) {
            EXPECT_EQ(options.response_headers, block);
            EXPECT_EQ(options.returned_cookies, "big=1");
            EXPECT_EQ(options.redirect_url, "/there");
        } else {
            EXPECT_EQ(options.response_headers, std::string(5000, ' '));
            EXPECT_EQ(options.returned_cookies, "");
            EXPECT_EQ(options.redirect_url, "");
        }
    }
}

TEST_F(HttpRequestFaults, EndlessHeaderBlockEndsTheRequest) {
    ScriptedServer server([](Exchange& ex) {
        ex.send("HTTP/1.1 200 OK\r\n");
        // Each line is 1011 bytes and no blank line ever comes, so the header block never ends.
        // The request gives an empty body.
        const std::string line = "X-Flood: " + std::string(1000, 'f') + "\r\n";
        while (ex.send(line)) {
        }
        ex.close();
    });
    HttpRequestOptions options;
    EXPECT_EQ(http_request(server.url("/"), options), "");
    EXPECT_EQ(options.response_headers, std::string(5000, ' '));
}

TEST_F(HttpRequestFaults, RefusedConnectionGivesNothing) {
    int port;
    {
        // The server is torn down at the end of this block, so its port is left with nothing
        // accepting on it.
        ScriptedServer closed(answer(""));
        port = closed.port();
    }
    HttpRequestOptions options;
    options.send_cookies = "a=1; b=2";
    EXPECT_EQ(http_request("http://127.0.0.1:" + std::to_string(port) + "/", options), "");
    EXPECT_EQ(options.response_headers, std::string(5000, ' '));
    // The caller's cookie text comes back unchanged. The Cookie line was still added to headers
    // although no connection was made.
    EXPECT_EQ(*options.send_cookies, "a=1; b=2");
    EXPECT_NE(options.headers.find("\r\nCookie: a=1; b=2"), std::string::npos);
}

}  // namespace
}  // namespace lunvek
