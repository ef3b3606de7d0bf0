// A magnet from a Torznab download link, against a scripted indexer on loopback: the redirect walk, the torrent
// read into a magnet, every way the link can fail, and the indexer's key kept out of magnet, trace and headers.
#include "search/download_link.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "net/http_request.h"
#include "search/torznab_page.h"
#include "tests/net/scripted_server.h"
#include "tests/support/test_site.h"
#include "tests/trace_recorder.h"

namespace lunvek {
namespace {

using testing::Exchange;
using testing::http_response;
using testing::ScriptedServer;

const std::string key = "SECRETKEY123";

// A fixed torrent: its info dictionary's SHA-1 was computed outside this program (Python's hashlib).
const std::string torrent_info =
    "d6:lengthi3e4:name10:\xe7\x94\xb5\xe5\xbd\xb1 a&b12:piece lengthi16384e6:pieces20:" + std::string(20, '\x01') +
    "e";
const std::string torrent =
    "d8:announce20:http://t.example/ann13:announce-listll20:http://t.example/annel18:udp://"
    "u.example:80ee4:info" +
    torrent_info + "e";
const std::string torrent_magnet =
    "magnet:?xt=urn:btih:0b2ec8b147b2fb592ad0e6245814e95c9a2cdefb&dn=%E7%94%B5%E5%BD%B1%20a%26b"
    "&tr=http%3A%2F%2Ft.example%2Fann&tr=udp%3A%2F%2Fu.example%3A80";
const std::string redirect_magnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=As%20Is";

std::string redirect(const std::string& location) {
    return http_response("302 Found", "Location: " + location + "\r\n", "");
}

// /hop/N redirects N times (keeping the key in every address) before the torrent.
void indexer(Exchange& exchange) {
    const std::string target = exchange.request.target.substr(0, exchange.request.target.find('?'));
    if (target == "/magnet") {
        exchange.send(redirect(redirect_magnet));
    } else if (target == "/magnet-raw") {
        // Raw UTF-8 and a space, as a careless indexer writes its Location.
        exchange.send(redirect("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=电影 1"));
    } else if (target == "/dir/relative") {
        exchange.send(redirect("../t?apikey=" + key));
    } else if (target == "/t") {
        exchange.send(http_response("200 OK", "Content-Type: application/x-bittorrent\r\n", torrent));
    } else if (target.starts_with("/hop/")) {
        const int left = std::stoi(target.substr(5));
        exchange.send(left == 0 ? http_response("200 OK", "", torrent)
                                : redirect("/hop/" + std::to_string(left - 1) + "?apikey=" + key));
    } else if (target == "/html") {
        exchange.send(http_response("200 OK", "Content-Type: text/html\r\n", "<html><body>log in</body></html>"));
    } else if (target == "/big") {
        // A valid torrent padded past the cap would be read whole if the cap were not checked.
        exchange.send(http_response("200 OK", "", torrent + std::string(download_link_max_bytes, 'x')));
    } else if (target == "/silent") {
        exchange.stay_silent();
    } else if (target == "/ftp") {
        exchange.send(redirect("ftp://127.0.0.1/file.torrent"));
    } else {
        exchange.send(http_response("404 Not Found", "", "no"));
    }
}

TEST(DownloadLink, MagnetFromRedirectOrTorrentAndEveryFailure) {
    ScriptedServer server(indexer);
    ASSERT_GT(server.port(), 0);
    const std::string closed = [] {
        const ScriptedServer gone([](Exchange&) {});
        return gone.url("/t");
    }();
    const struct {
        std::string link;
        std::string magnet;
        LinkFailure failure;
        std::string words;
        std::chrono::milliseconds limit = std::chrono::seconds(10);
    } cases[] = {
        {server.url("/magnet?apikey=" + key), redirect_magnet, LinkFailure::none, "ok"},
        {server.url("/magnet-raw?apikey=" + key),
         "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=%E7%94%B5%E5%BD%B1%201", LinkFailure::none,
         "ok"},
        {server.url("/t?apikey=" + key), torrent_magnet, LinkFailure::none, "ok"},
        {server.url("/hop/1?apikey=" + key), torrent_magnet, LinkFailure::none, "ok"},
        {server.url("/dir/relative?apikey=" + key), torrent_magnet, LinkFailure::none, "ok"},
        {server.url("/hop/5?apikey=" + key), torrent_magnet, LinkFailure::none, "ok"},
        {server.url("/hop/6?apikey=" + key), "", LinkFailure::too_many_redirects, "too many redirects"},
        {server.url("/html?apikey=" + key), "", LinkFailure::not_a_torrent, "not a torrent"},
        {server.url("/big?apikey=" + key), "", LinkFailure::too_large, "answer too large"},
        {server.url("/ftp?apikey=" + key), "", LinkFailure::not_a_torrent, "not a torrent"},
        {server.url("/missing?apikey=" + key), "", LinkFailure::http_error, "HTTP 404"},
        {closed + "?apikey=" + key, "", LinkFailure::unreachable, "unreachable"},
        {server.url("/silent?apikey=" + key), "", LinkFailure::timed_out, "timed out", std::chrono::seconds(1)},
    };
    const testing::TraceRecorder recorder;
    for (const auto& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        const LinkMagnet result = magnet_from_download_link(c.link, nullptr, c.limit);
        EXPECT_EQ(result.magnet, c.magnet) << c.link;
        EXPECT_EQ(result.failure, c.failure) << c.link;
        EXPECT_EQ(link_failure_text(result), c.words) << c.link;
        EXPECT_LT(std::chrono::steady_clock::now() - started, c.limit + std::chrono::seconds(1)) << c.link;
    }

    // Every failure above left a trace line naming its address, each with the key blanked.
    const std::vector<std::string> messages = recorder.messages();
    int blanked = 0;
    for (const std::string& message : messages) {
        EXPECT_EQ(message.find(key), std::string::npos) << message;
        blanked += message.find("apikey=***") != std::string::npos ? 1 : 0;
    }
    EXPECT_GE(blanked, 7);
    // The key goes out in request lines only: no Referer carries it on to where the indexer redirects.
    for (const testing::ReceivedRequest& request : server.requests()) {
        EXPECT_EQ(request.raw.find(key, request.raw.find("\r\n")), std::string::npos) << request.raw;
    }
}

// The Cookie line of a raw request, "" without one.
std::string cookie_line(const std::string& raw) {
    const std::size_t at = raw.find("\r\nCookie: ");
    return at == std::string::npos ? "" : raw.substr(at + 10, raw.find("\r\n", at + 2) - at - 10);
}

// The indexer's session goes back to the indexer only: the host it redirects to never gets it, and gets its own
// cookie back on its next hop, as the indexer does when the walk returns to it.
TEST(DownloadLink, EachHostGetsBackOnlyTheCookiesItSet) {
    ScriptedServer mirror(
        [](Exchange& ex) {
            const std::string& target = ex.request.target;
            if (target.starts_with("/mirror")) {
                const std::string back = target.substr(target.find('=') + 1);
                ex.send(http_response("302 Found",
                                      "Set-Cookie: mirror_session=m1; path=/\r\nLocation: http://" + back +
                                          "/again?apikey=" + key + "\r\n",
                                      ""));
            } else {
                ex.send(http_response("200 OK", "", torrent));
            }
        },
        "127.0.0.2");
    ScriptedServer indexer_host(
        [&mirror](Exchange& ex) {
            if (ex.request.target.starts_with("/dl")) {
                const std::string raw = ex.request.raw;
                const std::size_t host = raw.find("\r\nHost: ") + 8;
                const std::string away = mirror.url("/mirror?back=" + raw.substr(host, raw.find("\r\n", host) - host));
                ex.send(http_response("302 Found",
                                      "Set-Cookie: indexer_session=s1; path=/\r\nLocation: " + away + "\r\n", ""));
            } else {
                ex.send(redirect(mirror.url("/file.torrent")));
            }
        },
        "127.0.0.1");
    const LinkMagnet result = magnet_from_download_link(indexer_host.url("/dl?apikey=" + key));
    EXPECT_EQ(result.failure, LinkFailure::none);
    EXPECT_EQ(result.magnet, torrent_magnet);
    const auto on_indexer = indexer_host.requests();
    const auto on_mirror = mirror.requests();
    ASSERT_EQ(on_indexer.size(), 2u);
    ASSERT_EQ(on_mirror.size(), 2u);
    EXPECT_EQ(cookie_line(on_indexer[0].raw), "");
    EXPECT_EQ(cookie_line(on_mirror[0].raw), "") << on_mirror[0].raw;
    EXPECT_EQ(cookie_line(on_indexer[1].raw), "indexer_session=s1") << on_indexer[1].raw;
    EXPECT_EQ(cookie_line(on_mirror[1].raw), "mirror_session=m1") << on_mirror[1].raw;
    for (const auto* requests : {&on_indexer, &on_mirror}) {
        for (const testing::ReceivedRequest& request : *requests) {
            EXPECT_EQ(request.raw.find("\r\nReferer"), std::string::npos) << request.raw;
        }
    }
}

TEST(DownloadLink, ACancelledWalkEndsAtOnce) {
    ScriptedServer server(indexer);
    std::atomic<bool> cancel{true};
    const LinkMagnet result = magnet_from_download_link(server.url("/silent"), &cancel);
    EXPECT_EQ(result.failure, LinkFailure::cancelled);
    EXPECT_EQ(result.magnet, "");
}

// The whole way on the demo site: its feed without magnets, each row's download link, the magnet it gives.
TEST(DownloadLink, TheDemoSitesItemsGiveTheirMagnets) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "download-link-torrents";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "a.torrent", std::ios::binary) << torrent;
    const std::string catalogue = testing::write_catalogue(
        "download-link-catalogue.txt", {"alpha beta.iso\t2020-01-02\t100\t1\t" + testing::hash_of(1)});
    const testing::TestSite site(
        {"--catalogue", catalogue, "--torrent-dir", folder.string(), "--apikey", key, "--no-magnets"});
    const TorznabPage page = parse_torznab_page(http_request(site.base() + "/api?t=search&apikey=" + key));
    ASSERT_EQ(page.status, TorznabStatus::ok);
    ASSERT_EQ(page.items.size(), 2u);
    const std::string expected[] = {"magnet:?xt=urn:btih:" + testing::hash_of(1) + "&dn=alpha%20beta.iso",
                                    torrent_magnet};
    for (std::size_t i = 0; i < 2; ++i) {
        const TorznabRow row = torznab_row(page.items[i]);
        EXPECT_EQ(row.row.link, "");
        EXPECT_EQ(row.download_link, site.base() + "/dl/" + page.items[i].guid + "?apikey=" + key);
        const LinkMagnet result = magnet_from_download_link(row.download_link);
        EXPECT_EQ(result.failure, LinkFailure::none) << row.download_link;
        EXPECT_EQ(result.magnet, expected[i]);
    }
}

}  // namespace
}  // namespace lunvek
