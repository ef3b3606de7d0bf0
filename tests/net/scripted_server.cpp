/*
 * Runs a loopback HTTP test server. The constructor binds a listening socket to a port the system
 * picks and starts an acceptor thread, which polls the listener and starts one worker thread per
 * accepted connection. Each worker completes a TLS handshake when a context was given, then
 * repeatedly parses one request, records it under the mutex and hands an Exchange to the test's
 * script, which writes the answer and may ask to close or reset. The destructor sets the stopping
 * flag, joins the acceptor, shuts down every socket still open so blocked reads return, and joins
 * the workers.
 */
#include "scripted_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "tests/support/test_certificates.h"

namespace lunvek::testing {

namespace {

// Returns a lowercased copy; the lambda takes unsigned char so bytes above 0x7F never reach
// tolower as negative values.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Reads from one connection through TLS when an SSL object is given, otherwise straight from the
// socket; it frees and closes neither.
class Stream {
  public:
    Stream(int socket, SSL* ssl) : socket_(socket), ssl_(ssl) {}
    // Appends what arrives to `into`; false at the end of the stream or on an error.
    bool receive(std::string& into) {
        char block[4096];
        const long got =
            ssl_ != nullptr ? SSL_read(ssl_, block, sizeof block) : ::recv(socket_, block, sizeof block, 0);
        // SSL_read and recv both report end of stream as 0 and failure as a negative value, so one
        // test covers both paths.
        if (got <= 0) {
            return false;
        }
        into.append(block, static_cast<std::size_t>(got));
        return true;
    }

  private:
    int socket_;
    SSL* ssl_;
};

// One whole request (head and Content-Length body) from the front of `pending`, reading more as needed.
bool read_request(Stream& stream, std::string& pending, ReceivedRequest& request) {
    std::size_t head_end;
    // Bytes read past the blank line stay in pending, where they serve as the body or as the start
    // of a pipelined next request.
    while ((head_end = pending.find("\r\n\r\n")) == std::string::npos) {
        if (!stream.receive(pending)) {
            return false;
        }
    }
    const std::string head = pending.substr(0, head_end + 4);
    std::size_t body_length = 0;
    const std::string lower_head = lower(head);
    // Searching the lowercased head with the leading CR LF matches the field name in any case but
    // only at the start of a header line, never inside another header's value.
    const std::size_t field = lower_head.find("\r\ncontent-length:");
    if (field != std::string::npos) {
        // 17 is the length of the searched text, so strtoul starts right after the colon and skips
        // any spaces itself; a missing or unreadable value gives 0, a request with no body.
        body_length = std::strtoul(head.c_str() + field + 17, nullptr, 10);
    }
    // Example: a 40-byte head with Content-Length: 5 keeps reading until pending holds at least 45
    // bytes.
    while (pending.size() < head.size() + body_length) {
        if (!stream.receive(pending)) {
            return false;
        }
    }
    request.raw = pending.substr(0, head.size() + body_length);
    request.body = request.raw.substr(head.size());
    // Only this request's bytes are removed, so a second request that arrived in the same read
    // remains for the next call.
    pending.erase(0, request.raw.size());
    // Method and target are the first two space-separated words of the request line: "GET /a
    // HTTP/1.1" gives "GET" and "/a".
    const std::size_t first_space = head.find(' ');
    const std::size_t second_space = head.find(' ', first_space + 1);
    request.method = head.substr(0, first_space);
    request.target = head.substr(first_space + 1, second_space - first_space - 1);
    return true;
}

}  // namespace

ScriptedServer::ScriptedServer(Script script, std::string address, SSL_CTX* tls)
    : script_(std::move(script)), address_(std::move(address)), tls_(tls) {
    // A write on a socket whose peer has closed raises SIGPIPE, which by default ends the process;
    // ignoring it turns that into a failed write.
    std::signal(SIGPIPE, SIG_IGN);
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int reuse = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = 0;
    ::inet_pton(AF_INET, address_.c_str(), &where.sin_addr);
    // A bind or listen failure aborts the process rather than leaving a server with no port.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(listener_, 64) != 0) {
        std::abort();
    }
    // Port 0 in the bind let the system choose a free port; getsockname reads the chosen one back
    // in network byte order, hence ntohs.
    socklen_t length = sizeof where;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&where), &length);
    port_ = ntohs(where.sin_port);
    // The acceptor starts last, after listener_ and port_ are set, because it reads listener_ from
    // its own thread.
    acceptor_ = std::thread([this] { accept_loop(); });
}

ScriptedServer::~ScriptedServer() {
    // The flag must be set before joining: the acceptor checks it between 20 ms polls, and workers
    // check it between requests and inside pause and stay_silent.
    stopping_ = true;
    acceptor_.join();
    {
        // Shutting down the sockets still open wakes workers blocked in a read, which then see end
        // of stream and leave their loop.
        std::lock_guard lock(mutex_);
        for (const int socket : open_sockets_) {
            ::shutdown(socket, SHUT_RDWR);
        }
    }
    // Workers are joined only after the acceptor, so workers_ no longer grows while it is walked.
    for (std::thread& worker : workers_) {
        worker.join();
    }
    ::close(listener_);
}

std::string ScriptedServer::host_port() const {
    return address_ + ":" + std::to_string(port_);
}

std::string ScriptedServer::url(std::string_view path) const {
    return "http://" + host_port() + std::string(path);
}

// Returns a copy taken under the lock, so a test can read it while workers keep appending.
std::vector<ReceivedRequest> ScriptedServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void ScriptedServer::record(ReceivedRequest request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
}

void ScriptedServer::accept_loop() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        // The 20 ms timeout bounds how long the destructor waits for this loop to notice
        // stopping_; timeouts and poll errors just loop again.
        if (::poll(&waiting, 1, 20) <= 0) {
            continue;
        }
        const int socket = ::accept(listener_, nullptr, nullptr);
        if (socket < 0) {
            continue;
        }
        // connections_ counts every accept and never falls, while open_sockets_ shrinks as workers
        // finish.
        connections_.fetch_add(1);
        // Listing the socket and starting its worker under the mutex means the worker's removal of
        // it at its end, which also takes the mutex, cannot run before the push.
        std::lock_guard lock(mutex_);
        open_sockets_.push_back(socket);
        workers_.emplace_back([this, socket] { serve(socket); });
    }
}

int ScriptedServer::open_connections() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(open_sockets_.size());
}

void ScriptedServer::serve(int socket) {
    // Each connection gets its own SSL object from the shared context; without a context the
    // connection is plain and ready at once.
    SSL* ssl = tls_ != nullptr ? SSL_new(tls_) : nullptr;
    bool ready = true;
    if (ssl != nullptr) {
        SSL_set_fd(ssl, socket);
        ready = SSL_accept(ssl) == 1;  // a client that refuses the certificate ends here
    }
    Stream stream(socket, ssl);
    std::string pending;
    bool reset = false;
    // Serves requests on one connection until the client ends it, a read fails, the script asks to
    // close, or the server stops.
    while (ready && !stopping_) {
        ReceivedRequest request;
        if (!read_request(stream, pending, request)) {
            break;
        }
        // The request is recorded before the script sends anything, so a client that got the
        // response already finds it in requests().
        record(request);
        Exchange exchange(*this, request, socket, ssl);
        script_(exchange);
        if (exchange.reset_) {
            // Only the option is set here; the reset itself happens at the close after the loop,
            // which reset always reaches because it also sets close_.
            const linger abort_at_close{1, 0};  // close sends RST instead of FIN
            ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort_at_close, sizeof abort_at_close);
            reset = true;
        }
        if (exchange.close_) {
            break;
        }
    }
    if (ssl != nullptr) {
        // The TLS close notice is skipped after a failed handshake and on a reset, so a reset peer
        // sends nothing before the RST.
        if (ready && !reset) {
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
    }
    std::lock_guard lock(mutex_);
    // The socket leaves open_sockets_ and is closed under one lock, so the destructor's shutdown
    // pass never sees a closed number.
    open_sockets_.erase(std::find(open_sockets_.begin(), open_sockets_.end(), socket));
    if (!reset) {
        ::shutdown(socket, SHUT_RDWR);  // it would send a FIN before the reset
    }
    ::close(socket);
}

// Loops because SSL_write and send may write fewer bytes than asked; remove_prefix drops what went
// out, and the first failed or zero-length write returns false, e.g. once the client has gone.
bool Exchange::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const long sent = ssl_ != nullptr ? SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size()))
                                          : ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Sleeps in 5 ms steps so teardown is noticed within about one step; a zero or negative duration
// returns true at once.
bool Exchange::pause(std::chrono::milliseconds duration) {
    const auto until = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < until) {
        if (server_.stopping()) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Keeps the worker inside the script until teardown, so the connection stays open with no answer
// for as long as the server lives.
void Exchange::stay_silent() {
    while (!server_.stopping()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Example: ("200 OK", "X: 1\r\n", "hi") gives "HTTP/1.1 200 OK\r\nX: 1\r\nContent-Length:
// 2\r\n\r\nhi".
std::string http_response(std::string_view status, std::string_view headers, std::string_view body) {
    std::string response = "HTTP/1.1 ";
    response.append(status).append("\r\n").append(headers);
    response.append("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n").append(body);
    return response;
}

TestCertificates::TestCertificates() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lunvek-net-tls-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so pattern becomes the new directory's path.
    if (::mkdtemp(pattern.data()) == nullptr) {
        return;
    }
    // directory_ is set as soon as the directory exists, so the destructor removes it even when a
    // later step fails.
    directory_ = pattern;
    const std::string d = directory_ + "/";
    if (!make_test_certificates(directory_)) {
        return;
    }
    ca_file_ = d + "ca.pem";
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    // The context is kept only when both certificate and key load, otherwise freed here; so
    // context_ is either fully loaded or null, which ok() reports.
    if (SSL_CTX_use_certificate_file(context, (d + "server.pem").c_str(), SSL_FILETYPE_PEM) == 1 &&
        SSL_CTX_use_PrivateKey_file(context, (d + "server.key").c_str(), SSL_FILETYPE_PEM) == 1) {
        context_ = context;
    } else {
        SSL_CTX_free(context);
    }
}

TestCertificates::~TestCertificates() {
    if (context_ != nullptr) {
        SSL_CTX_free(context_);
    }
    if (!directory_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
}

}  // namespace lunvek::testing
