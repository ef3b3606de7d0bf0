// lunvek-site: serves the demo search site on loopback. The pages come from the site library; this file
// adds flags, the HTTP transport and the switches the end-to-end tests use to misbehave on purpose.
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "site/catalogue.h"
#include "site/rate_limit.h"
#include "site/reception.h"
#include "site/site.h"
#include "site/torrent.h"

namespace {

struct Flags {
    int port = LUNVEK_SITE_DEFAULT_PORT;
    int delay_ms = 0;
    int rate_limit = 0;  // requests a second; 0 for no limit
    bool close_early = false;
    bool behind_tls_proxy = false;
    std::string catalogue;
    std::string torrent_dir;
    std::string log;
    std::string tls_cert, tls_key;
    lunvek::site::SiteOptions site;
};

constexpr const char* usage = R"(Usage: lunvek-site [options]
Serves the demo search site on http://127.0.0.1.

  --port N              port to listen on (0 picks a free one; default %d)
  --bind ADDR           address to listen on; only 127.0.0.1 is accepted
  --results-per-page N  results on one result page (default 20)
  --hot-count N         popular searches on the home page (default 8)
  --version-date TEXT   content of /soft/version.html (default 20150117)
  --delay-ms N          wait N ms before answering every request
  --fail-page N         answer result page N with status 500 and no body
                        (a result request without a page number is page 1)
  --close-early         close every connection after part of the body
  --torrent-dir DIR     also serve every .torrent file under DIR
  --catalogue FILE      catalogue file (default: the installed one, else the one in
                        the source tree, else catalogue.txt next to the program)
  --rate-limit N/s      answer at most N requests in any one second (sliding window);
                        a request over it gets status 429 with Retry-After: 1
  --log FILE            append a line for every request to FILE before it is answered:
                        TARGET<TAB>+MS<TAB>serving=K[<TAB>limited], with TARGET its path
                        and query, MS its arrival in milliseconds since the site started,
                        K the requests being served then (this one included) and limited
                        when the rate limit refused it
  --tls-cert FILE       serve https with this PEM certificate (chain) ...
  --tls-key FILE        ... and this PEM private key; both or neither
  --behind-relay        accept a Host naming any port (still 127.0.0.1, localhost or
                        [::1]): a relay on another loopback port stands in front
  --behind-tls-proxy    as --behind-relay, for a proxy in front that serves the pages
                        over https: their detail links say https
  --apikey KEY          require apikey=KEY on every /api and /dl/ request (default: none)
  --no-magnets          /api items carry only their download link (/dl/HASH), no magnet
  --layout NAME         markup of the result pages: demo (default) is the one the desktop
                        tool reads; alt is a table with a next-page link and no page
                        count, in UTF-8; alt-gbk is alt sent as GBK (characters GBK lacks
                        as &#N; references), reading keywords as percent-encoded GBK
  --help                show this text

Torznab API (for indexer clients):
  /api?t=caps                              capabilities
  /api?t=search&q=WORDS&offset=N&limit=M   RSS 2.0 items of the same search as the
                                           result pages (no q: every entry); limit
                                           is at most 100
  /dl/HASH?apikey=KEY                      an item's download link: the .torrent file of
                                           a --torrent-dir entry, else a 302 to its magnet
)";

bool parse_int(const std::string& text, int minimum, int& out) {
    try {
        size_t used = 0;
        const long value = std::stol(text, &used);
        if (used != text.size() || value < minimum || value > 1000000000) {
            return false;
        }
        out = static_cast<int>(value);
        return true;
    } catch (...) {
        return false;
    }
}

// The value of the option in argv[at]: the text after its '=', else the next argument, which taking it uses up
// (moving `at` on).
struct OptionValue {
    int argc;
    char** argv;
    int& at;
    std::string text;
    bool inline_given = false;

    bool take() {
        if (inline_given) {
            return true;
        }
        if (at + 1 >= argc) {
            return false;
        }
        text = argv[++at];
        return true;
    }

    bool take_number(int minimum, int& out) { return take() && parse_int(text, minimum, out); }
};

// What the option `name` sets; false for an unknown option or a missing or bad value.
bool apply_option(const std::string& name, OptionValue& value, Flags& flags) {
    bool ok = true;
    if (name == "--port") {
        ok = value.take_number(0, flags.port) && flags.port <= 65535;
    } else if (name == "--bind") {
        ok = value.take() && value.text == "127.0.0.1";
    } else if (name == "--results-per-page") {
        ok = value.take_number(1, flags.site.results_per_page);
    } else if (name == "--hot-count") {
        ok = value.take_number(0, flags.site.hot_count);
    } else if (name == "--version-date") {
        ok = value.take();
        flags.site.version_date = value.text;
    } else if (name == "--delay-ms") {
        ok = value.take_number(0, flags.delay_ms);
    } else if (name == "--rate-limit") {
        const std::optional<int> rate = value.take() ? lunvek::site::parse_rate_limit(value.text) : std::nullopt;
        ok = rate.has_value();
        flags.rate_limit = rate.value_or(0);
    } else if (name == "--fail-page") {
        ok = value.take_number(1, flags.site.fail_page);
    } else if (name == "--close-early") {
        flags.close_early = true;
    } else if (name == "--behind-relay") {
        flags.site.any_port = true;
    } else if (name == "--behind-tls-proxy") {
        flags.site.any_port = true;
        flags.behind_tls_proxy = true;
    } else if (name == "--torrent-dir") {
        ok = value.take();
        flags.torrent_dir = value.text;
    } else if (name == "--catalogue") {
        ok = value.take();
        flags.catalogue = value.text;
    } else if (name == "--log") {
        ok = value.take() && !value.text.empty();
        flags.log = value.text;
    } else if (name == "--no-magnets") {
        flags.site.torznab_magnets = false;
    } else if (name == "--layout") {
        ok = value.take() && (value.text == "demo" || value.text == "alt" || value.text == "alt-gbk");
        flags.site.layout = value.text == "alt"       ? lunvek::site::Layout::alt
                            : value.text == "alt-gbk" ? lunvek::site::Layout::alt_gbk
                                                      : lunvek::site::Layout::demo;
    } else if (name == "--apikey") {
        ok = value.take() && !value.text.empty();
        flags.site.apikey = value.text;
    } else if (name == "--tls-cert") {
        ok = value.take();
        flags.tls_cert = value.text;
    } else if (name == "--tls-key") {
        ok = value.take();
        flags.tls_key = value.text;
    } else {
        ok = false;
    }
    return ok;
}

// Returns 0 to go on, otherwise the process exit code (after printing help or an error).
int parse_flags(int argc, char** argv, Flags& flags) {
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        OptionValue value{argc, argv, i, {}, false};
        if (const size_t eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            value.text = name.substr(eq + 1), name = name.substr(0, eq), value.inline_given = true;
        }
        if (name == "--help" || name == "-h") {
            std::printf(usage, LUNVEK_SITE_DEFAULT_PORT);
            return -1;
        }
        if (!apply_option(name, value, flags)) {
            std::fprintf(stderr, "lunvek-site: bad or incomplete option %s (see --help)\n", argv[i]);
            return 2;
        }
    }
    if (flags.tls_cert.empty() != flags.tls_key.empty()) {
        std::fprintf(stderr, "lunvek-site: --tls-cert and --tls-key go together (see --help)\n");
        return 2;
    }
    return 0;
}

// An installed program reads the catalogue of its own tree, wherever that tree was put. A build tree has
// none: there the source tree's catalogue wins while it exists, so an edited catalogue is served without a
// rebuild, and the copy beside the program stands in for a source tree that has moved.
std::string default_catalogue() {
    std::error_code error;
    const std::filesystem::path directory = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    const std::filesystem::path installed = directory / LUNVEK_SITE_DATA_FROM_PROGRAM / "catalogue.txt";
    if (!directory.empty() && std::filesystem::exists(installed, error)) {
        return installed.lexically_normal().string();
    }
    if (std::filesystem::exists(LUNVEK_SITE_CATALOGUE, error)) {
        return LUNVEK_SITE_CATALOGUE;
    }
    return (directory / "catalogue.txt").string();
}

// The catalogue of --catalogue, else the default one, with the torrents of --torrent-dir; false (after saying
// why) when it cannot be had.
bool load_catalogue(const Flags& flags, lunvek::site::Catalogue& catalogue) {
    const std::string catalogue_path = flags.catalogue.empty() ? default_catalogue() : flags.catalogue;
    if (catalogue.load_file(catalogue_path) < 0) {
        std::fprintf(stderr, "lunvek-site: cannot read catalogue %s\n", catalogue_path.c_str());
        return false;
    }
    if (!flags.torrent_dir.empty()) {
        if (!std::filesystem::is_directory(flags.torrent_dir)) {
            std::fprintf(stderr, "lunvek-site: %s is not a folder\n", flags.torrent_dir.c_str());
            return false;
        }
        const int added = lunvek::site::add_torrent_folder(catalogue, flags.torrent_dir);
        std::fprintf(stderr, "lunvek-site: %d torrents from %s\n", added, flags.torrent_dir.c_str());
    }
    return true;
}

// SIGINT and SIGTERM are blocked before any thread starts and taken by a waiting thread (serve_until_stopped),
// so stopping the server never runs in a signal handler. A client that hangs up must not end the process.
sigset_t block_stop_signals() {
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    return stop_signals;
}

// An https server with --tls-cert and --tls-key, else a plain one; nothing (after saying why) when the
// certificate and key cannot be used.
std::unique_ptr<httplib::Server> make_server(const Flags& flags) {
    if (flags.tls_cert.empty()) {
        return std::make_unique<httplib::Server>();
    }
    auto secure = std::make_unique<httplib::SSLServer>(flags.tls_cert.c_str(), flags.tls_key.c_str());
    if (!secure->is_valid()) {
        std::fprintf(stderr, "lunvek-site: cannot use certificate %s with key %s\n", flags.tls_cert.c_str(),
                     flags.tls_key.c_str());
        return nullptr;
    }
    return secure;
}

void tune_server(httplib::Server& server) {
    server.set_tcp_nodelay(true);  // headers and body go out in separate writes
    // httplib holds a worker for each open keep-alive connection; more workers than expected clients keep
    // a busy client from starving the others.
    server.new_task_queue = [] { return new httplib::ThreadPool(32); };
    server.set_keep_alive_max_count(10000);
    server.set_read_timeout(10);
    server.set_write_timeout(10);
    server.set_payload_max_length(1 << 20);
}

// Binds 127.0.0.1:`port`, or a free port for 0; the port bound, or 0 when none could be.
int bind_loopback(httplib::Server& server, int port) {
    const int bound = port == 0 ? server.bind_to_any_port("127.0.0.1") : port;
    if (bound <= 0 || (port != 0 && !server.bind_to_port("127.0.0.1", bound))) {
        return 0;
    }
    return bound;
}

void answer(const lunvek::site::Site& site, bool close_early, const httplib::Request& request,
            httplib::Response& response) {
    auto page = site.handle({request.method, request.target, request.get_header_value("Host")});
    response.status = page.status;
    if (!page.allow.empty()) {
        response.set_header("Allow", page.allow);
    }
    if (!page.location.empty()) {
        response.set_header("Location", page.location);
    }
    if (close_early && page.body.size() > 1) {
        // Content-Length promises the whole body; half of it is sent, then the connection is dropped.
        auto body = std::make_shared<std::string>(std::move(page.body));
        response.set_content_provider(body->size(), page.content_type,
                                      [body](size_t offset, size_t, httplib::DataSink& sink) {
                                          if (offset == 0) {
                                              sink.write(body->data(), body->size() / 2);
                                          }
                                          return false;
                                      });
    } else if (!page.content_type.empty()) {
        response.set_content(page.body, page.content_type);
    }
}

// Every request is answered here, before httplib's pattern routing: unknown paths and methods included.
// A request counts as being served from here until its answer is produced, the --delay-ms wait included;
// httplib sends the answer after this returns.
void answer_every_request(httplib::Server& server, lunvek::site::Reception& reception, const Flags& flags,
                          const lunvek::site::Site& site) {
    server.set_pre_routing_handler(
        [&reception, &flags, &site](const httplib::Request& request, httplib::Response& response) {
            const auto visit = reception.arrive(request.target);
            if (flags.delay_ms > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(flags.delay_ms));
            }
            if (visit.limited()) {
                response.status = 429;
                response.set_header("Retry-After", "1");
                response.set_content("Too Many Requests\n", "text/plain");
            } else {
                answer(site, flags.close_early, request, response);
            }
            if (request.method != "GET" && request.method != "HEAD") {
                response.set_header("Connection", "close");
            }
            return httplib::Server::HandlerResponse::Handled;
        });
}

// Listens until SIGINT or SIGTERM (or until listening fails); false when listening failed.
bool serve_until_stopped(httplib::Server& server, const sigset_t& stop_signals, bool tls, int port) {
    std::atomic<bool> signalled{false};
    std::mutex ending_mutex;
    std::condition_variable ending;
    bool ended = false;
    std::thread stopper([&server, &signalled, &ending_mutex, &ending, &ended, stop_signals] {
        int signal_number = 0;
        sigwait(&stop_signals, &signal_number);
        signalled = true;
        server.stop();
        // Once listening has stopped, httplib still joins the workers that wait on idle keep-alive connections,
        // for up to its keep-alive timeout: a client's idle pooled connection would hold every stop for
        // seconds. A request being answered gets a short grace; the log is written line by line already.
        std::unique_lock lock(ending_mutex);
        if (!ending.wait_for(lock, std::chrono::milliseconds(300), [&ended] { return ended; })) {
            std::fflush(nullptr);
            std::_Exit(0);
        }
    });

    std::printf("lunvek-site listening on %s://127.0.0.1:%d\n", tls ? "https" : "http", port);
    std::fflush(stdout);
    const bool listened = server.listen_after_bind();
    {
        std::lock_guard lock(ending_mutex);
        ended = true;
    }
    ending.notify_all();
    // When listening ended for another reason than a signal, the waiting thread is woken so it can finish.
    if (!signalled) {
        // NOLINTNEXTLINE(bugprone-bad-signal-to-kill-thread): SIGTERM is blocked and only wakes the sigwait() above
        pthread_kill(stopper.native_handle(), SIGTERM);
    }
    stopper.join();
    return listened;
}

}  // namespace

int main(int argc, char** argv) {
    Flags flags;
    if (const int code = parse_flags(argc, argv, flags); code != 0) {
        return code < 0 ? 0 : code;
    }
    lunvek::site::Catalogue catalogue;
    if (!load_catalogue(flags, catalogue)) {
        return 1;
    }
    lunvek::site::Reception reception(flags.rate_limit);
    if (!flags.log.empty() && !reception.open_log(flags.log)) {
        std::fprintf(stderr, "lunvek-site: cannot write the request log %s\n", flags.log.c_str());
        return 1;
    }
    const sigset_t stop_signals = block_stop_signals();

    const bool tls = !flags.tls_cert.empty();
    const std::unique_ptr<httplib::Server> server = make_server(flags);
    if (!server) {
        return 1;
    }
    tune_server(*server);
    const int port = bind_loopback(*server, flags.port);
    if (port == 0) {
        std::fprintf(stderr, "lunvek-site: cannot listen on 127.0.0.1:%d\n", flags.port);
        return 1;
    }
    flags.site.port = port;
    // Behind a proxy that ends TLS the client's address says https, though this side speaks plain HTTP.
    flags.site.scheme = tls || flags.behind_tls_proxy ? "https" : "http";
    const lunvek::site::Site site(catalogue, flags.site);
    answer_every_request(*server, reception, flags, site);
    return serve_until_stopped(*server, stop_signals, tls, port) ? 0 : 1;
}
