// The HTTP/2 front the tests of connection use put before the site: nghttpx over TLS with a throwaway CA,
// the real lunvek-site behind it. It serves the site's pages to http_request, its log counts the client
// connections that carried them, and it leaves no process behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "net/http_request.h"
#include "net/transfer_limits.h"
#include "tests/support/h2_front.h"
#include "tests/support/test_site.h"

namespace lunvek {
namespace {

using testing::FrontRequest;
using testing::H2Front;
using testing::TestSite;

// The HTTP versions curl used for each of `urls`, fetched on one command line (one connection when it can).
std::string curl_versions(const std::vector<std::string>& urls, const std::string& ca_file) {
    std::string command = "curl -sS --http2 --max-time 20 --cacert '" + ca_file + "'";
    for (const std::string& url : urls) {
        command += " -o /dev/null -w '%{http_version} ' '" + url + "'";
    }
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            out.append(buffer, got);
        }
        pclose(pipe);
    }
    return out;
}

class H2FrontFixture : public ::testing::Test {
  protected:
    void TearDown() override { set_trusted_ca_file(""); }
};

TEST_F(H2FrontFixture, ServesTheSitesPagesAndCountsTheConnectionsThatCarriedThem) {
    const TestSite site({"--behind-relay"});
    ASSERT_GT(site.port(), 0);
    pid_t front_pid = -1;
    {
        const H2Front front(site.port());
        ASSERT_FALSE(front.base().empty());
        front_pid = front.pid();
        EXPECT_TRUE(front.requests().empty());  // its start-up check carried no request
        set_trusted_ca_file(front.ca_file());

        // One after the other, two requests ride one kept-alive connection.
        EXPECT_EQ(http_request(front.base() + "/soft/version.html"), "20150117");
        const Bytes results = http_request(front.base() + "/search?keyword=debian&p=2");
        EXPECT_NE(results.find("data-hash="), std::string::npos);
        EXPECT_NE(results.find("totalPages:3,"), std::string::npos);
        ASSERT_EQ(front.requests().size(), 2u);
        EXPECT_EQ(front.connections(), 1);

        // The same CA under another name cannot reuse that handle: the next request opens a connection.
        const std::string same_ca = front.ca_file() + ".copy.pem";
        std::filesystem::copy_file(front.ca_file(), same_ca);
        set_trusted_ca_file(same_ca);
        EXPECT_EQ(http_request(front.base() + "/soft/version.html"), "20150117");

        const std::vector<FrontRequest> requests = front.requests();
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(front.connections(), 2);
        EXPECT_EQ(requests[0].path, "/soft/version.html");
        EXPECT_EQ(requests[1].path, "/search?keyword=debian&p=2");
        EXPECT_EQ(requests[0].remote_port, requests[1].remote_port);
        EXPECT_NE(requests[2].remote_port, requests[0].remote_port);
        for (const FrontRequest& request : requests) {
            EXPECT_EQ(request.status, 200) << request.path;
            // Which protocol http_request negotiates is not this fixture's business; that one was agreed is.
            EXPECT_TRUE(request.alpn == "h2" || request.alpn == "http/1.1") << request.alpn;
        }
        set_trusted_ca_file("");

        // A client that offers HTTP/2 gets it, and its streams on one connection count as one.
        EXPECT_EQ(curl_versions({front.base() + "/", front.base() + "/soft/update.html"}, front.ca_file()), "2 2 ");
        const std::vector<FrontRequest> with_curl = front.requests();
        ASSERT_EQ(with_curl.size(), 5u);
        EXPECT_EQ(with_curl[3].alpn, "h2");
        EXPECT_EQ(with_curl[4].alpn, "h2");
        EXPECT_EQ(with_curl[4].path, "/soft/update.html");
        EXPECT_EQ(front.connections(), 3);
    }
    ASSERT_GT(front_pid, 0);
    EXPECT_EQ(kill(front_pid, 0), -1);  // ended and reaped
    EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace lunvek
