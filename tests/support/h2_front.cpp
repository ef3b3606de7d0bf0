#include "tests/support/h2_front.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/test_certificates.h"

extern char** environ;

namespace lunvek::testing {

namespace {

std::string read_file(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A listening socket on 127.0.0.1 and a port of the kernel's choice (nghttpx cannot be asked for port 0).
int listen_on_free_port(int& port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 128) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

H2Front::H2Front(int site_port) {
    std::string pattern = (std::filesystem::temp_directory_path() / "lunvek-h2-front-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a folder for nghttpx";
        return;
    }
    directory_ = pattern;
    if (!make_test_certificates(directory_)) {
        ADD_FAILURE() << "openssl did not make the certificates for nghttpx";
        return;
    }
    ca_file_ = directory_ + "/ca.pem";
    start(site_port);
    if (pid_ > 0 && wait_until_serving()) {
        base_ = "https://127.0.0.1:" + std::to_string(port_);
    } else {
        ADD_FAILURE() << LUNVEK_NGHTTPX_PROGRAM << " did not come up (package nghttp2-proxy): " << logs();
    }
}

void H2Front::start(int site_port) {
    // The socket nghttpx listens on is made here and handed down (nghttpx takes over listening sockets named
    // in NGHTTPX_ACCEPT_<n>): its port is known before nghttpx starts, and no other process can take it.
    const int listener = listen_on_free_port(port_);
    if (listener < 0) {
        ADD_FAILURE() << "cannot listen on a loopback port";
        return;
    }
    const std::string d = directory_ + "/";
    std::ofstream(d + "nghttpx.conf");  // empty: without --conf nghttpx reads the system's configuration
    std::vector<std::string> args = {
        LUNVEK_NGHTTPX_PROGRAM,
        "--conf=" + d + "nghttpx.conf",
        "--frontend=127.0.0.1," + std::to_string(port_),
        "--backend=127.0.0.1," + std::to_string(site_port) + ";;proto=http/1.1",
        // One process with one worker thread: a signal ends all of it, and nothing outlives it.
        "--single-process",
        "--workers=1",
        "--log-level=WARN",
        // Every file it may write is in its folder: a single process writes no pid file, but one named here
        // could not land anywhere else.
        "--errorlog-file=" + d + "error.log",
        "--pid-file=" + d + "nghttpx.pid",
        "--accesslog-file=" + d + "access.log",
        "--accesslog-format=$remote_port $alpn $status $path",
        // Each line goes out when the site's answer headers arrive, before the client has its answer.
        "--accesslog-write-early",
        // No OCSP fetch: it would run a helper script that reaches out.
        "--no-ocsp",
        d + "server.key",
        d + "server.pem",
    };
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        if (!std::string_view(*entry).starts_with("NGHTTPX_")) {
            environment.emplace_back(*entry);
        }
    }
    environment.push_back("NGHTTPX_ACCEPT_1=tcp," + std::to_string(listener));
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    const std::string output = d + "output.log";  // what it prints before its error log is open

    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        // nghttpx goes with this process even when a test crashes.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent || chdir(directory_.c_str()) != 0) {
            _exit(127);
        }
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (out < 0 || null < 0 || dup2(null, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
            dup2(out, STDERR_FILENO) < 0 || fcntl(listener, F_SETFD, 0) != 0) {
            _exit(127);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(listener);
    if (pid_ < 0) {
        ADD_FAILURE() << "cannot start " << args[0];
    }
}

// nghttpx accepts on the socket it was given once it runs; bytes that are no TLS handshake make it close the
// connection at once. A connection that ends without a reset therefore shows it serving.
bool H2Front::wait_until_serving() {
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool serving = false;
    if (probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(probe, "PROBE\r\n\r\n", 9, MSG_NOSIGNAL) == 9) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            pollfd wait{probe, POLLIN, 0};
            if (poll(&wait, 1, 100) > 0) {
                char byte;
                serving = recv(probe, &byte, 1, 0) >= 0;
                break;
            }
        }
    }
    if (probe >= 0) {
        close(probe);
    }
    return serving;
}

H2Front::~H2Front() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (!directory_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
}

std::vector<FrontRequest> H2Front::requests() const {
    std::vector<FrontRequest> requests;
    std::ifstream file(directory_ + "/access.log");
    for (std::string line; std::getline(file, line);) {
        // "$remote_port $alpn $status $path": the path last, as it may hold anything.
        std::istringstream fields(line);
        FrontRequest request;
        fields >> request.remote_port >> request.alpn >> request.status;
        fields.get();
        std::getline(fields, request.path);
        if (request.remote_port <= 0 || request.status <= 0) {
            ADD_FAILURE() << "unreadable nghttpx access log line: " << line;
            continue;
        }
        requests.push_back(std::move(request));
    }
    return requests;
}

int H2Front::connections() const {
    std::set<int> ports;
    for (const FrontRequest& request : requests()) {
        ports.insert(request.remote_port);
    }
    return static_cast<int>(ports.size());
}

std::string H2Front::logs() const {
    return read_file(directory_ + "/output.log") + read_file(directory_ + "/error.log");
}

}  // namespace lunvek::testing
