// The 21 requests of a 20-page search with http_request, as the search worker makes them (the first page,
// then pages 1 to 20), timed from the first request to the last byte of the last page. One search per
// process, so every run starts without a connection and pays its handshake.
// Usage: net_search_fetch BASE KEYWORD [CA_FILE]   prints "<ms> <pages> <bytes>"
#include <chrono>
#include <cstdio>
#include <string>

#include "net/cookie_store.h"
#include "net/http_request.h"
#include "net/transfer_limits.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: net_search_fetch BASE KEYWORD [CA_FILE]\n");
        return 2;
    }
    if (argc == 4) {
        lunvek::set_trusted_ca_file(argv[3]);
    }
    const std::string address = std::string(argv[1]) + "/search?keyword=" + argv[2];
    // libcurl's and the TLS library's one-time set-up happen before the clock starts, as in the program,
    // where start-up's own requests have done them before any search.
    lunvek::stored_cookies();
    const auto start = std::chrono::steady_clock::now();
    std::size_t bytes = lunvek::http_request(address, 0).size();
    int pages = bytes > 0 ? 1 : 0;
    for (int p = 1; p <= 20; ++p) {
        const std::size_t size = lunvek::http_request(address + "&p=" + std::to_string(p), 0).size();
        pages += size > 0 ? 1 : 0;
        bytes += size;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.1f %d %zu\n", ms, pages, bytes);
    return pages == 21 ? 0 : 1;
}
