// The rows a 20-page search yields, read with the search layer from pages saved by net_search_fetch
// (--pages-to), in the order the window lists them, each numbered as the window numbers it: the reference the
// latency benchmark holds the real program's list to. Every link must have become a magnet link; a detail
// link left over means the pages name another address than the one they were fetched from.
// Usage: search_rows BASE DIR   prints "<rows> <checksum>" (bench/search/row_checksum.h)
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/search/row_checksum.h"
#include "search/builtin_page.h"
#include "text/encoding.h"

using namespace lunvek;

namespace {

bool read_page(const std::string& dir, int page, Text& out) {
    std::ifstream file(dir + "/" + std::to_string(page) + ".html", std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "search_rows: no page %d in %s\n", page, dir.c_str());
        return false;
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    out = page_text(bytes.str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: search_rows BASE DIR\n");
        return 2;
    }
    const std::string base = argv[1];
    Text page;
    if (!read_page(argv[2], 0, page)) {
        return 1;
    }
    const int pages = result_page_count(page);
    bench::RowChecksum checksum;
    int rows = 0;
    const Text magnet = "magnet:?xt=urn:btih:";
    for (int p = 1; p <= pages; ++p) {
        if (!read_page(argv[2], p, page)) {
            return 1;
        }
        for (const ResultRow& row : result_rows(page, base)) {
            ++rows;
            if (row.link.compare(0, magnet.size(), magnet) != 0) {
                std::fprintf(stderr, "search_rows: row %d links to %s, not a magnet link\n", rows,
                             ansi_to_utf8(row.link).c_str());
                return 1;
            }
            for (const Text& cell : {number_to_text(rows), row.name, row.created, row.size, row.file_count, row.link}) {
                checksum.add_cell(ansi_to_utf8(cell));
            }
            checksum.end_row();
        }
    }
    std::printf("%d %s\n", rows, checksum.hex().c_str());
    return 0;
}
