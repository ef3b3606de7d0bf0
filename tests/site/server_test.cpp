// The real lunvek-site process on a loopback port: hostile requests get defined answers and the server
// keeps serving; the switches the end-to-end tests use do what they say; signals end it cleanly.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "server_process.h"
#include "tests/support/test_certificates.h"
#include "text/encoding.h"

namespace lunvek::site {
namespace {

using testing::RawResponse;
using testing::run_command;
using testing::ServerProcess;

std::string request(const std::string& line, const std::string& headers, const std::string& body = {}) {
    return line + "\r\n" + headers + "Connection: close\r\n\r\n" + body;
}

// A fresh file in the test's temporary folder.
std::string temporary_file(const std::string& name) {
    const auto path = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove(path);
    return path.string();
}

struct LoggedRequest {
    std::string target;
    double at_ms = 0;  // arrival since the site started
    int serving = 0;
    bool limited = false;
};

bool all_digits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One line of the request log, when it has exactly the layout TARGET<TAB>+D.DDDms<TAB>serving=N[<TAB>limited].
std::optional<LoggedRequest> parse_log_line(const std::string& line) {
    std::vector<std::string> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) {
            break;
        }
        start = tab + 1;
    }
    if (fields.size() < 3 || fields.size() > 4 || (fields.size() == 4 && fields[3] != "limited")) {
        return std::nullopt;
    }
    const std::string& time = fields[1];
    const std::size_t dot = time.find('.');
    if (!time.starts_with("+") || !time.ends_with("ms") || dot == std::string::npos || time.size() != dot + 6 ||
        !all_digits(time.substr(1, dot - 1)) || !all_digits(time.substr(dot + 1, 3))) {
        return std::nullopt;
    }
    const std::string count = fields[2].starts_with("serving=") ? fields[2].substr(8) : "";
    if (!all_digits(count) || count[0] == '0') {
        return std::nullopt;
    }
    return LoggedRequest{fields[0], std::stod(time.substr(1, dot + 3)), std::stoi(count), fields.size() == 4};
}

// The request log's lines, each checked against its exact layout; a line that does not fit fails the test.
std::vector<LoggedRequest> read_request_log(const std::string& path) {
    std::vector<LoggedRequest> requests;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        if (const std::optional<LoggedRequest> request = parse_log_line(line)) {
            requests.push_back(*request);
        } else {
            ADD_FAILURE() << "log line out of layout: " << line;
        }
    }
    return requests;
}

TEST(Server, HostileRequestsGetDefinedAnswersAndTheServerKeepsServing) {
    ServerProcess server;
    ASSERT_GT(server.port(), 0);
    const std::string port = std::to_string(server.port());
    const std::string host = "Host: 127.0.0.1:" + port + "\r\n";
    const std::string megabyte(1 << 20, 'a');
    const struct {
        std::string name, raw;
        int status;
        std::string must_hold;
    } cases[] = {
        {"lone percent", request("GET /search?keyword=% HTTP/1.1", host), 200, "没有找到有关%的结果"},
        {"short escape", request("GET /search?keyword=%4 HTTP/1.1", host), 200, "没有找到有关%4的结果"},
        {"bad hex", request("GET /search?keyword=%GG HTTP/1.1", host), 200, "没有找到有关%GG的结果"},
        {"invalid UTF-8", request("GET /search?keyword=%C3%28%FF HTTP/1.1", host), 200, "没有找到有关%C3%28%FF的结果"},
        {"raw invalid bytes", request("GET /search?keyword=\xff\xfe HTTP/1.1", host), 200,
         "没有找到有关\uFFFD\uFFFD的结果"},
        {"1 MB keyword", request("GET /search?keyword=" + megabyte + " HTTP/1.1", host), 414, ""},
        {"1 MB encoded keyword", request("GET /search?keyword=%E4%B8%AD" + megabyte + " HTTP/1.1", host), 414, ""},
        {"unknown path", request("GET /no/such/page HTTP/1.1", host), 404, "404"},
        {"POST on a page", request("POST / HTTP/1.1", host + "Content-Length: 7\r\n", "a=b&c=d"), 405, ""},
        {"POST 2 MB body", request("POST /search HTTP/1.1", host + "Content-Length: 2097152\r\n", megabyte + megabyte),
         405, ""},
        {"garbage", "GARBAGE\r\n\r\n", 400, ""},
        // DNS rebinding: a name of the attacker's resolved to 127.0.0.1 arrives in the Host line.
        {"foreign Host", request("GET /search?keyword=fedora HTTP/1.1", "Host: attacker.example:" + port + "\r\n"), 421,
         ""},
        {"POST with a foreign Host", request("POST / HTTP/1.1", "Host: x\r\nContent-Length: 7\r\n", "a=b&c=d"), 421,
         ""},
        {"HTTP/1.0 without Host", "GET /search?keyword=fedora HTTP/1.0\r\n\r\n", 421, ""},
        {"localhost", request("GET /search?keyword=fedora HTTP/1.1", "Host: localhost:" + port + "\r\n"), 200,
         "href=\"http://localhost:" + port + "/hash/"},
        // The desktop tool's own request profile: form content type on a GET, referer, language.
        {"tool profile",
         request("GET /search?keyword=%E7%94%B5%E5%BD%B1&p=2 HTTP/1.1",
                 host + "Referer: http://127.0.0.1/\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
                        "Content-Type: application/x-www-form-urlencoded\r\nUser-Agent: Mozilla/4.0\r\n"),
         200, "totalPages:3,"},
    };
    for (const auto& c : cases) {
        const RawResponse response = server.exchange(c.raw);
        EXPECT_EQ(response.status, c.status) << c.name;
        EXPECT_NE(response.body.find(c.must_hold), std::string::npos) << c.name;
        if (c.status == 421) {
            EXPECT_EQ(response.body, "") << c.name;
            EXPECT_EQ(response.header("content-type"), "") << c.name;
        }
        EXPECT_EQ(server.get("/").status, 200) << "not serving after " << c.name;
    }
}

TEST(Server, HeadAnswersWithTheHeadersOfGetAndNoBody) {
    ServerProcess server;
    ASSERT_GT(server.port(), 0);
    const RawResponse get = server.get("/search?keyword=iso");
    const RawResponse head = server.get("/search?keyword=iso", "HEAD");
    ASSERT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(head.header("content-length"), std::to_string(get.body.size()));
    EXPECT_EQ(head.header("content-type"), "text/html; charset=utf-8");
    const RawResponse post = server.get("/soft/version.html", "POST");
    EXPECT_EQ(post.status, 405);
    EXPECT_EQ(post.header("allow"), "GET, HEAD");
}

TEST(Server, TestSwitchesMisbehaveAsAsked) {
    ServerProcess server(
        {"--fail-page", "2", "--version-date", "20991231", "--results-per-page", "7", "--delay-ms", "300"});
    ASSERT_GT(server.port(), 0);
    const auto started = std::chrono::steady_clock::now();
    const RawResponse version = server.get("/soft/version.html");
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
    EXPECT_EQ(version.body, "20991231");
    EXPECT_EQ(version.header("content-type"), "text/html");
    const RawResponse failed = server.get("/search?keyword=debian&p=2");
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.body, "");
    const RawResponse third = server.get("/search?keyword=debian&p=3");
    EXPECT_EQ(third.status, 200);
    EXPECT_NE(third.body.find("totalPages:8,"), std::string::npos);  // 51 results, 7 a page
    size_t results = 0;
    for (size_t at = third.body.find("data-hash="); at != std::string::npos;
         at = third.body.find("data-hash=", at + 1)) {
        ++results;
    }
    EXPECT_EQ(results, 7u);

    ServerProcess closing({"--close-early"});
    ASSERT_GT(closing.port(), 0);
    for (int i = 0; i < 3; ++i) {
        const RawResponse cut = closing.get("/search?keyword=debian");
        EXPECT_EQ(cut.status, 200);
        EXPECT_LT(cut.body.size(), std::stoul(cut.header("content-length")));
        EXPECT_GT(cut.body.size(), 0u);
    }

    // Behind a proxy that ends TLS: plain HTTP here, the proxy's port in the Host, detail links that say https.
    ServerProcess behind({"--behind-tls-proxy"});
    ASSERT_GT(behind.port(), 0);
    const RawResponse proxied =
        behind.exchange(request("GET /search?keyword=debian HTTP/1.1", "Host: 127.0.0.1:5\r\n"));
    EXPECT_EQ(proxied.status, 200);
    EXPECT_NE(proxied.body.find("href=\"https://127.0.0.1:5/hash/"), std::string::npos);
    EXPECT_EQ(proxied.body.find("href=\"http://"), std::string::npos);
    EXPECT_EQ(behind.exchange(request("GET / HTTP/1.1", "Host: attacker.example:5\r\n")).status, 421);
}

// Five requests a second: of a quick burst the first five are answered, the rest get 429 and are marked in the
// log. Refused requests take no place in the window: once the burst's answers are a second old, five are
// answered again, even though a refused one came in between.
TEST(Server, RateLimitRefusesWhatExceedsASlidingSecond) {
    const std::string log = temporary_file("lunvek-site-rate.log");
    ServerProcess server({"--rate-limit", "5/s", "--log", log});
    ASSERT_GT(server.port(), 0);
    std::vector<int> statuses;
    const auto ask = [&](const std::string& target) {
        const RawResponse response = server.get(target);
        statuses.push_back(response.status);
        if (response.status == 429) {
            EXPECT_EQ(response.header("retry-after"), "1") << target;
            EXPECT_FALSE(response.body.empty()) << target;
        } else {
            EXPECT_EQ(response.status, 200) << target;
        }
    };
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < 12; ++i) {
        ask(i % 2 == 0 ? "/soft/version.html" : "/search?keyword=debian&p=" + std::to_string(i));
    }
    const auto burst_end = std::chrono::steady_clock::now();
    // Each request's arrival lies between these two instants; the steps below need the burst to fit well
    // inside a second.
    ASSERT_LT(burst_end - started, std::chrono::milliseconds(600)) << "the burst alone took too long";
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 200, 200, 200, 429, 429, 429, 429, 429, 429, 429}));

    std::this_thread::sleep_until(burst_end + std::chrono::milliseconds(300));
    ask("/soft/version.html");  // within a second of the first answers: refused
    std::this_thread::sleep_until(burst_end + std::chrono::milliseconds(1050));
    for (int i = 0; i < 6; ++i) {
        ask("/soft/version.html");
    }
    EXPECT_EQ(std::vector<int>(statuses.begin() + 12, statuses.end()),
              (std::vector<int>{429, 200, 200, 200, 200, 200, 429}));

    const std::vector<LoggedRequest> logged = read_request_log(log);
    ASSERT_EQ(logged.size(), statuses.size());
    for (size_t i = 0; i < logged.size(); ++i) {
        EXPECT_EQ(logged[i].limited, statuses[i] == 429) << "request " << i;
        EXPECT_EQ(logged[i].serving, 1) << "request " << i;  // one after the other
        if (i > 0) {
            EXPECT_GT(logged[i].at_ms, logged[i - 1].at_ms) << "request " << i;
        }
    }
    EXPECT_EQ(logged[1].target, "/search?keyword=debian&p=1");
    EXPECT_GE(logged[13].at_ms - logged[0].at_ms, 1000.0);  // the window really slid
}

// Requests answered at the same time are counted in the log: each one from its arrival until its answer is
// produced, the --delay-ms wait included; once they are answered, the count is back to one.
TEST(Server, LogCountsTheRequestsBeingServed) {
    const std::string log = temporary_file("lunvek-site-serving.log");
    ServerProcess server({"--delay-ms", "600", "--log", log});
    ASSERT_GT(server.port(), 0);
    std::vector<std::thread> clients;
    std::vector<int> statuses(4);
    for (int i = 0; i < 4; ++i) {
        clients.emplace_back(
            [&server, &statuses, i] { statuses[i] = server.get("/search?keyword=iso&p=" + std::to_string(i)).status; });
    }
    for (auto& client : clients) {
        client.join();
    }
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 200, 200}));
    EXPECT_EQ(server.get("/soft/version.html").status, 200);

    const std::vector<LoggedRequest> logged = read_request_log(log);
    ASSERT_EQ(logged.size(), 5u);
    for (size_t i = 0; i < logged.size(); ++i) {
        EXPECT_EQ(logged[i].serving, i < 4 ? static_cast<int>(i) + 1 : 1) << logged[i].target;
        EXPECT_FALSE(logged[i].limited) << logged[i].target;
        if (i > 0) {
            EXPECT_GE(logged[i].at_ms, logged[i - 1].at_ms) << logged[i].target;
        }
    }
    // The four arrived while each other were held back; the last came after every answer.
    EXPECT_LT(logged[3].at_ms - logged[0].at_ms, 600.0);
    EXPECT_GE(logged[4].at_ms - logged[0].at_ms, 600.0);
    EXPECT_EQ(logged[4].target, "/soft/version.html");
}

// The alternative layouts through the real program: alt-gbk declares its encoding, reads a GBK keyword and
// answers malformed bytes quietly; every page but the result pages is the demo layout's, and --layout demo is
// the default byte for byte.
TEST(Server, ServesTheAlternativeLayoutsAndDemoIsTheDefault) {
    const std::string catalogue = LUNVEK_SITE_UNICODE_CATALOGUE_FILE;
    ServerProcess gbk({"--layout", "alt-gbk", "--catalogue", catalogue});
    ServerProcess alt({"--layout=alt", "--catalogue", catalogue});
    ServerProcess demo({"--layout", "demo", "--catalogue", catalogue});
    ServerProcess plain({"--catalogue", catalogue});
    ASSERT_TRUE(gbk.port() > 0 && alt.port() > 0 && demo.port() > 0 && plain.port() > 0);

    const RawResponse found = gbk.get("/search?keyword=%BA%EC%C2%A5%C3%CE");
    EXPECT_EQ(found.status, 200);
    EXPECT_EQ(found.header("content-type"), "text/html; charset=gbk");
    EXPECT_NE(found.body.find(">" + utf8_to_ansi("红楼梦 曹雪芹 有声书") + "</a>"), std::string::npos) << found.body;
    const std::string host = "Host: 127.0.0.1:" + std::to_string(gbk.port()) + "\r\n";
    for (const std::string target :
         {"/search?keyword=%BA", "/search?keyword=%BA%20x", "/search?keyword=\xBA", "/search?keyword=\xFF\xFE&p=2"}) {
        const RawResponse quiet = gbk.exchange(request("GET " + target + " HTTP/1.1", host));
        EXPECT_EQ(quiet.status, 200) << target;
        EXPECT_NE(quiet.body.find("<p class=\"empty\">Nothing found for <b>"), std::string::npos) << target;
        EXPECT_EQ(gbk.get("/").status, 200) << "not serving after " << target;
    }

    const RawResponse utf8 = alt.get("/search?keyword=prejudice");
    EXPECT_EQ(utf8.header("content-type"), "text/html; charset=utf-8");
    EXPECT_NE(utf8.body.find(">Pride &amp; Prejudice &lt;unabridged&gt; - Jane Austen LibriVox</a>"),
              std::string::npos);

    // Links name the server's own port; the rest must be the same bytes.
    const auto body = [](const ServerProcess& server, const std::string& target) {
        std::string text = server.get(target).body;
        const std::string own = "127.0.0.1:" + std::to_string(server.port());
        for (size_t at = text.find(own); at != std::string::npos; at = text.find(own, at)) {
            text.replace(at, own.size(), "127.0.0.1:PORT");
        }
        return text;
    };
    const std::string hash = "af53edb024c1f999a99491d80da605f40ffa36fd";
    for (const std::string& target :
         std::vector<std::string>{"/", "/hash/" + hash, "/api?t=search&q=librivox", "/soft/update.html"}) {
        const std::string expected = body(plain, target);
        for (const ServerProcess* other : {&gbk, &alt, &demo}) {
            EXPECT_EQ(body(*other, target), expected) << target;
            EXPECT_EQ(other->get(target).header("content-type"), plain.get(target).header("content-type")) << target;
        }
    }
    for (const std::string target : {"/search?keyword=librivox&p=1", "/search?keyword=%FF", "/search?keyword=zzz"}) {
        EXPECT_EQ(body(demo, target), body(plain, target)) << target;
    }
}

TEST(Server, EndsCleanlyOnSigtermAndSigint) {
    for (const int signal_number : {SIGTERM, SIGINT}) {
        ServerProcess server;
        ASSERT_GT(server.port(), 0);
        EXPECT_EQ(server.get("/").status, 200);
        const int status = server.stop(signal_number);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << signal_number << " gave " << status;
    }
}

TEST(Server, RefusesBadFlagsAndExplainsItself) {
    const struct {
        std::vector<std::string> args;
        int exit_code;
        std::string must_print;
    } cases[] = {
        {{"--help"}, 0, "--torrent-dir DIR"},
        {{"--help"}, 0, "--rate-limit N/s"},
        {{"--help"}, 0, "--layout NAME"},
        {{"--layout", "gbk"}, 2, ""},
        {{"--layout", ""}, 2, ""},
        {{"--layout"}, 2, ""},
        {{"--bind", "0.0.0.0"}, 2, ""},
        {{"--port", "70000"}, 2, ""},
        {{"--results-per-page", "0"}, 2, ""},
        {{"--delay-ms"}, 2, ""},
        {{"--apikey"}, 2, ""},
        {{"--apikey", ""}, 2, ""},
        {{"--rate-limit", "0/s"}, 2, ""},
        {{"--rate-limit", "5"}, 2, ""},
        {{"--rate-limit", "5/m"}, 2, ""},
        {{"--rate-limit", "abc"}, 2, ""},
        {{"--rate-limit=-5/s"}, 2, ""},
        {{"--rate-limit"}, 2, ""},
        {{"--frobnicate"}, 2, ""},
        {{"--catalogue", "/nonexistent/catalogue.txt"}, 1, ""},
        {{"--torrent-dir", "/nonexistent/folder"}, 1, ""},
        {{"--tls-cert", "/nonexistent/cert.pem"}, 2, ""},
        {{"--tls-cert", "/nonexistent/cert.pem", "--tls-key", "/nonexistent/key.pem"}, 1, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {LUNVEK_SITE_PROGRAM};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        int status = -1;
        const std::string out = run_command(argv, &status);
        const std::string name = c.args.size() > 1 ? c.args[0] + " " + c.args[1] : c.args[0];
        EXPECT_TRUE(WIFEXITED(status)) << name;
        EXPECT_EQ(WEXITSTATUS(status), c.exit_code) << name;
        EXPECT_NE(out.find(c.must_print), std::string::npos) << name;
    }
}

// With a certificate and key the same pages come over https, and their detail links say https too.
TEST(Server, ServesTheSamePagesOverTls) {
    std::string folder = (std::filesystem::temp_directory_path() / "lunvek-site-tls-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::string d = folder + "/";
    ASSERT_TRUE(lunvek::testing::make_test_certificates(d));
    {
        ServerProcess server({"--tls-cert", d + "server.pem", "--tls-key", d + "server.key"});
        ASSERT_GT(server.port(), 0);
        const std::string base = "https://127.0.0.1:" + std::to_string(server.port());
        const auto fetch = [&](const std::string& target) {
            int status = -1;
            const std::string body =
                run_command({"curl", "-sS", "--max-time", "20", "--cacert", d + "ca.pem", base + target}, &status);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << target;
            return body;
        };
        EXPECT_EQ(fetch("/soft/version.html"), "20150117");
        EXPECT_NE(fetch("/search?keyword=debian").find("href=\"" + base + "/hash/"), std::string::npos);
        // Plain HTTP to the TLS port gets no page.
        EXPECT_EQ(server.get("/").status, 0);
        EXPECT_EQ(fetch("/soft/version.html"), "20150117");  // and the server is still there
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace lunvek::site
