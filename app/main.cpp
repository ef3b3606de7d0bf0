// lunvek: the desktop program. Without arguments it opens the main window; --sources opens the Sources dialog
// alone. Help, a site definition's check and a wrong command line are answered before any display is opened.
#include <cstdio>
#include <iostream>
#include <string_view>

#include "app/context/app_settings.h"
#include "app/dispatch/diagnostics.h"
#include "app/program.h"
#include "search/site_check.h"

namespace {

constexpr char usage_text[] =
    "Usage: lunvek [--sources | --check-site FILE [KEYWORD] | --help]\n"
    "Find BitTorrent resources by keyword. Without an option, opens the search window.\n"
    "\n"
    "  --sources                    edit the search sources (sources.toml) in the Sources dialog, without the\n"
    "                               search window\n"
    "  --check-site FILE [KEYWORD]  check a site definition: read FILE, search its site for KEYWORD (default\n"
    "                               \"test\") and show what the first page gave; exit status 0 results, 1 none,\n"
    "                               2 an unusable file, 3 no answer or an HTTP error\n"
    "  --help                       show this help and exit\n";

// Exit status for a command line the program does not understand, as for other command-line tools.
constexpr int usage_error = 2;

}  // namespace

int main(int argc, char** argv) {
    lunvek::trace_startup_step("main");
    bool sources = false;
    for (int n = 1; n < argc; ++n) {
        const std::string_view argument = argv[n];
        if (argument == "--help") {
            std::fputs(usage_text, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (argument == "--sources") {
            sources = true;
            continue;
        }
        if (argument == "--check-site") {
            // The words after it are its own: a keyword may begin with "-".
            const int rest = argc - n - 1;
            if (sources || rest < 1 || rest > 2) {
                std::fputs(sources ? "lunvek: --check-site is not used with --sources\n"
                                   : "lunvek: --check-site takes a definition file and at most one keyword\n",
                           stderr);
                std::fputs("Try 'lunvek --help'.\n", stderr);
                return usage_error;
            }
            const std::string_view keyword = rest == 2 ? argv[n + 2] : lunvek::site_check_default_keyword;
            return lunvek::check_site(argv[n + 1], keyword, std::cout, std::cerr);
        }
        std::fprintf(stderr, "lunvek: unknown %s '%s'\nTry 'lunvek --help'.\n",
                     argument.starts_with('-') ? "option" : "argument", argv[n]);
        return usage_error;
    }
    if (!lunvek::start_program()) {
        std::fputs("lunvek: cannot open the display (is DISPLAY set?)\n", stderr);
        return 1;
    }
    const lunvek::AppSettings settings = lunvek::built_in_settings();
    lunvek::end_program(sources ? lunvek::run_sources_dialog(settings) : lunvek::run_main_window(settings));
}
