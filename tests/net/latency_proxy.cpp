/*
 * Relays each loopback connection to a target port with a fixed delay in each direction. One
 * acceptor thread polls the listener, reaps finished links, connects to the target and builds a
 * Link. Each Link runs two Directions. In each, a reader thread stamps chunks with a due time and
 * a writer thread sends them at that time; the two share a queue and a stopped flag under the
 * Direction's mutex. A close travels as an empty chunk, while a failed send aborts both
 * directions, and destruction stops the acceptor before each Link joins its four threads.
 */
#include "latency_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>

namespace lunvek::testing {

namespace {

using Clock = std::chrono::steady_clock;

struct Chunk {
    Clock::time_point due;
    std::string bytes;  // empty: the sender closed its side
};

// One direction of a link: a reader stamps each chunk with its due time as it arrives, a writer sends it
// at that time. Two threads, so a slow reader never delays a due write and the other way round.
struct Direction {
    int from = -1;
    int to = -1;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Chunk> queue;
    bool stopped = false;
    std::thread reader, writer;

    void push(Chunk chunk) {
        {
            std::lock_guard lock(mutex);
            queue.push_back(std::move(chunk));
        }
        changed.notify_one();
    }

    void stop() {
        {
            std::lock_guard lock(mutex);
            stopped = true;
        }
        changed.notify_all();
    }
};

// send may take only part of the bytes, so it loops; MSG_NOSIGNAL turns a closed peer into an
// error instead of a SIGPIPE, and an error or a zero return gives false.
bool send_all(int socket, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Turns off Nagle's algorithm so a chunk leaves when the writer sends it, not held back by the
// kernel on top of the set delay.
void set_no_delay(int socket) {
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

struct LatencyProxy::Link {
    int client;
    int server;
    Direction up;    // client to server
    Direction down;  // server to client
    // Each of the four threads adds one on leaving its loop; the acceptor frees a Link only at
    // four, so the joins in its destructor do not block.
    std::atomic<int> threads_done{0};

    Link(int client_socket, int server_socket, std::chrono::microseconds one_way, Clock::time_point accepted)
        : client(client_socket), server(server_socket) {
        up.from = down.to = client;
        up.to = down.from = server;
        // A distant server would see the first byte one round trip (SYN, SYN-ACK) plus one way after the
        // client connected; here the relay's own connection was instant, so the hold makes up for it.
        start(up, accepted + 2 * one_way, one_way);
        // An empty time point never wins the max in the reader, so replies wait just one way.
        start(down, Clock::time_point{}, one_way);
    }

    // abort first wakes readers blocked in recv and writers waiting on the queue, so the joins
    // return; the sockets close only after no thread uses them.
    ~Link() {
        abort();
        for (Direction* direction : {&up, &down}) {
            direction->reader.join();
            direction->writer.join();
        }
        ::close(client);
        ::close(server);
    }

    bool finished() const { return threads_done.load() == 4; }

    // Ends both directions at once: a send failed, or the relay is going away.
    void abort() {
        ::shutdown(client, SHUT_RDWR);
        ::shutdown(server, SHUT_RDWR);
        up.stop();
        down.stop();
    }

    void start(Direction& direction, Clock::time_point hold_until, std::chrono::microseconds one_way) {
        direction.reader = std::thread([this, &direction, hold_until, one_way] {
            std::string buffer(64 * 1024, '\0');
            for (;;) {
                const ssize_t n = ::recv(direction.from, buffer.data(), buffer.size(), 0);
                // With a 100 ms round trip, one_way is 50 ms: upstream bytes read 1 ms after
                // accept are due at accepted plus 150 ms, and later ones at read time plus 50 ms.
                // Due times never decrease, so the front is the earliest.
                const Clock::time_point due = std::max(Clock::now(), hold_until) + one_way;
                // End of stream or an error, including one caused by abort's shutdown, queues the
                // close marker, delayed like data so it follows every byte before it.
                if (n <= 0) {
                    direction.push({due, {}});
                    break;
                }
                direction.push({due, buffer.substr(0, static_cast<std::size_t>(n))});
            }
            threads_done.fetch_add(1);
        });
        direction.writer = std::thread([this, &direction] {
            for (;;) {
                std::unique_lock lock(direction.mutex);
                direction.changed.wait(lock, [&] { return direction.stopped || !direction.queue.empty(); });
                if (direction.stopped) {
                    break;
                }
                const Clock::time_point due = direction.queue.front().due;
                // Returns true only if stopped; a push of a later chunk wakes it, but the
                // predicate is still false, so it goes on waiting for the front's due time.
                if (direction.changed.wait_until(lock, due, [&] { return direction.stopped; })) {
                    break;
                }
                Chunk chunk = std::move(direction.queue.front());
                direction.queue.pop_front();
                // Unlocked before sending so the reader keeps queuing while a send blocks.
                lock.unlock();
                if (chunk.bytes.empty()) {
                    ::shutdown(direction.to, SHUT_WR);
                    break;
                }
                if (!send_all(direction.to, chunk.bytes)) {
                    abort();
                    break;
                }
            }
            threads_done.fetch_add(1);
        });
    }
};

// Integer halving of the microsecond count: a round trip of 101 µs gives 50 µs each way.
LatencyProxy::LatencyProxy(int target_port, std::chrono::microseconds round_trip, int port)
    : target_port_(target_port), one_way_(round_trip / 2) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        return;
    }
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = loopback(port);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 64) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        return;
    }
    listener_ = listener;
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
}

LatencyProxy::~LatencyProxy() {
    if (listener_ < 0) {
        return;
    }
    // The acceptor sees stopping_ within one 50 ms poll; it is joined before links are cleared, so
    // no new Link appears while they are torn down.
    stopping_ = true;
    acceptor_.join();
    ::close(listener_);
    std::lock_guard lock(mutex_);
    links_.clear();
}

void LatencyProxy::accept_loop() {
    while (!stopping_) {
        {
            // Links whose both sides are closed are let go as the relay runs, threads and sockets with them.
            std::lock_guard lock(mutex_);
            links_.remove_if([](const std::unique_ptr<Link>& link) { return link->finished(); });
        }
        pollfd waiting{listener_, POLLIN, 0};
        // The 50 ms timeout bounds how long stopping_ goes unseen; a timeout or poll error just
        // loops.
        if (::poll(&waiting, 1, 50) <= 0) {
            continue;
        }
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        const Clock::time_point accepted = Clock::now();
        connections_.fetch_add(1);
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in target = loopback(target_port_);
        // The connect blocks; if it fails, the client's socket is closed so its connection ends,
        // though it was already counted.
        if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
            ::close(client);
            if (server >= 0) {
                ::close(server);
            }
            continue;
        }
        set_no_delay(client);
        set_no_delay(server);
        std::lock_guard lock(mutex_);
        links_.push_back(std::make_unique<Link>(client, server, one_way_, accepted));
    }
}

}  // namespace lunvek::testing
