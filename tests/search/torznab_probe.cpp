// One Torznab fetch in a process of its own, so that a test can read how much memory the fetch took at its
// peak without the test process's own history in the figure.
// Usage: torznab_probe URL. Prints the outcome's word and the rows handed on, then the peak resident set in kB.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "search/torznab_source.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: torznab_probe URL\n", stderr);
        return 2;
    }
    int rows = 0;
    const lunvek::TorznabOutcome outcome =
        lunvek::fetch_torznab({"probe", argv[1], ""}, "x", [&rows](const std::vector<lunvek::TorznabRow>& page) {
            rows += static_cast<int>(page.size());
            return true;
        });
    std::printf("%s %d\n", outcome.word().c_str(), rows);
    // VmHWM, not getrusage: a spawned process's maximum resident set counts the parent's memory it was
    // started from, and VmHWM is this program's image alone.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            std::printf("%ld\n", std::atol(line.c_str() + 6));
            return 0;
        }
    }
    return 1;
}
