// The 21 requests of a 20-page search with http_request, as the search worker makes them (the first page,
// then pages 1 to 20), one after the other, timed from the first request to the last byte of the last page.
// One search per process, so every run starts without a connection and pays its handshake. With --pages-to
// the bodies are saved afterwards as DIR/0.html (the first page) to DIR/20.html, for bench/search/search_rows.
// Usage: net_search_fetch [--pages-to DIR] BASE KEYWORD [CA_FILE]   prints "<ms> <pages> <bytes>"
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "net/cookie_store.h"
#include "net/http_request.h"
#include "net/transfer_limits.h"

int main(int argc, char** argv) {
    std::string pages_to;
    if (argc >= 3 && std::string(argv[1]) == "--pages-to") {
        pages_to = argv[2];
        argc -= 2;
        argv += 2;
    }
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: net_search_fetch [--pages-to DIR] BASE KEYWORD [CA_FILE]\n");
        return 2;
    }
    if (argc == 4) {
        lunvek::set_trusted_ca_file(argv[3]);
    }
    const std::string address = std::string(argv[1]) + "/search?keyword=" + argv[2];
    // libcurl's and the TLS library's one-time set-up happen before the clock starts, as in the program,
    // where start-up's own requests have done them before any search.
    lunvek::stored_cookies();
    std::vector<lunvek::Bytes> bodies;
    const auto start = std::chrono::steady_clock::now();
    bodies.push_back(lunvek::http_request(address, 0));
    for (int p = 1; p <= 20; ++p) {
        bodies.push_back(lunvek::http_request(address + "&p=" + std::to_string(p), 0));
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    int pages = 0;
    std::size_t bytes = 0;
    for (std::size_t p = 0; p < bodies.size(); ++p) {
        pages += bodies[p].empty() ? 0 : 1;
        bytes += bodies[p].size();
        if (!pages_to.empty()) {
            const std::string path = pages_to + "/" + std::to_string(p) + ".html";
            if (!(std::ofstream(path, std::ios::binary) << bodies[p])) {
                std::fprintf(stderr, "net_search_fetch: cannot write %s\n", path.c_str());
                return 1;
            }
        }
    }
    std::printf("%.1f %d %zu\n", ms, pages, bytes);
    return pages == 21 ? 0 : 1;
}
