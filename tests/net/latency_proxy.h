// A TCP relay on loopback that makes a nearby server look far away: every byte waits a fixed one-way delay
// in each direction, and a new connection's first bytes reach the server only one round trip after it was
// accepted, the price of the TCP handshake a distant server would charge. Bytes pass through unchanged, so
// a client addresses the relay's port and the server sees that port in the Host header.
#pragma once

#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace lunvek::testing {

class LatencyProxy {
  public:
    // Relays 127.0.0.1:`port` (0 picks a free one) to 127.0.0.1:`target_port`.
    LatencyProxy(int target_port, std::chrono::microseconds round_trip, int port = 0);
    ~LatencyProxy();
    LatencyProxy(const LatencyProxy&) = delete;
    LatencyProxy& operator=(const LatencyProxy&) = delete;

    bool ok() const { return listener_ >= 0; }
    int port() const { return port_; }
    // Connections accepted so far.
    int connections() const { return connections_.load(); }

  private:
    struct Link;
    void accept_loop();

    int target_port_;
    std::chrono::microseconds one_way_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::mutex mutex_;
    std::list<std::unique_ptr<Link>> links_;
    std::thread acceptor_;
};

}  // namespace lunvek::testing
