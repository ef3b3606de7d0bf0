// A search in a real main window, timed from the button's click to the last row in the list. The final
// status is written without the usual 500 ms pause, so its arrival marks the last row (it is posted after it).
// Usage: search_driver BASE KEYWORD RUNS [CA_FILE]   prints one line per run: "<ms> <rows> <checksum>", the
// checksum over every row's cells as listed (bench/search/row_checksum.h), taken after the clock stopped.
// CA_FILE: trust exactly that CA, for a site served over https with a throwaway certificate.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/dispatch/waits.h"
#include "app/dispatch/worker_threads.h"
#include "app/program.h"
#include "app/window/main_window.h"
#include "app/window/main_window_probe.h"
#include "bench/search/row_checksum.h"
#include "net/transfer_limits.h"

using namespace lunvek;

namespace {

template <typename Done>
bool pump_until(Done done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        wait_dispatching(1);
    }
    return true;
}

MainWindow::Controls& controls(MainWindow& window) {
    return MainWindowProbe::controls(window);
}

std::string listed_rows_checksum(const ResultList& list) {
    bench::RowChecksum checksum;
    for (int row = 0; row < list.row_count(); ++row) {
        for (int column = 0; column < result_columns; ++column) {
            checksum.add_cell(list.cell(row, column).view());
        }
        checksum.end_row();
    }
    return checksum.hex();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5 || !start_program()) {
        std::fprintf(stderr, "usage (with a display): search_driver BASE KEYWORD RUNS [CA_FILE]\n");
        return 2;
    }
    if (argc == 5) {
        set_trusted_ca_file(argv[4]);
    }
    AppSettings settings;
    settings.search_base = settings.update_base = argv[1];
    settings.home_url = settings.subscribe_url = std::string(argv[1]) + "/maker/";
    settings.final_status_delay_ms = 0;
    settings.version_notice_delay_ms = 0;
    auto context = std::make_shared<AppContext>(settings);
    auto window = std::make_unique<MainWindow>(context);
    window->show();
    pump_until([&] { return !controls(*window).hot_label.get_text().empty() && running_workers() == 0; },
               std::chrono::seconds(30));
    for (int run = 0; run < std::atoi(argv[3]); ++run) {
        controls(*window).status_label.set_text("");
        controls(*window).keyword_box.set_text(Utf8::from_utf8(argv[2]));  // the command line is UTF-8
        const auto start = std::chrono::steady_clock::now();
        controls(*window).search_button.clicked();
        if (!pump_until(
                [&] { return controls(*window).status_label.get_text().find("已搜索完毕") != std::string::npos; },
                std::chrono::seconds(60))) {
            std::fprintf(stderr, "search_driver: the search did not finish\n");
            return 1;
        }
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const ResultList& list = controls(*window).result_list;
        std::printf("%.1f %d %s\n", ms, list.row_count(), listed_rows_checksum(list).c_str());
        std::fflush(stdout);
        pump_until([] { return running_workers() == 0; }, std::chrono::seconds(10));
    }
    window.reset();
    end_program(0);
}
