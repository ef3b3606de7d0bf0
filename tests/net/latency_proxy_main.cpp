// latency_proxy: the net tests' latency relay as a program, for benchmark scripts.
// Usage: latency_proxy --to PORT --rtt-ms MS [--port N]
// Prints "latency proxy listening on 127.0.0.1:PORT"; on SIGTERM or SIGINT prints "connections N" and ends.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "latency_proxy.h"

int main(int argc, char** argv) {
    int target = 0;
    int port = 0;
    double rtt_ms = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--to") {
            target = std::atoi(argv[i + 1]);
        } else if (name == "--port") {
            port = std::atoi(argv[i + 1]);
        } else if (name == "--rtt-ms") {
            rtt_ms = std::atof(argv[i + 1]);
        } else {
            target = 0;
            break;
        }
    }
    if (argc % 2 == 0 || target <= 0 || target > 65535 || port < 0 || port > 65535 || rtt_ms < 0) {
        std::fprintf(stderr, "usage: latency_proxy --to PORT --rtt-ms MS [--port N]\n");
        return 2;
    }
    // Blocked before the relay starts its threads, so only sigwait below ever takes these signals.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    int connections = 0;
    {
        lunvek::testing::LatencyProxy proxy(target, std::chrono::microseconds(static_cast<long long>(rtt_ms * 1000)),
                                            port);
        if (!proxy.ok()) {
            std::fprintf(stderr, "latency_proxy: cannot listen on 127.0.0.1:%d\n", port);
            return 1;
        }
        std::printf("latency proxy listening on 127.0.0.1:%d\n", proxy.port());
        std::fflush(stdout);
        int signal_number = 0;
        sigwait(&stop_signals, &signal_number);
        connections = proxy.connections();
    }
    std::printf("connections %d\n", connections);
    return 0;
}
