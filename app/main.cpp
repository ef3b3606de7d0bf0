// lunvek: the desktop program. Without arguments it opens the main window; --sources opens the Sources dialog
// alone. Help and a wrong command line are answered before any display is opened.
#include <cstdio>
#include <string_view>

#include "app/program.h"
#include "app/workers/app_settings.h"

namespace {

constexpr char usage_text[] =
    "Usage: lunvek [--sources | --help]\n"
    "Find BitTorrent resources by keyword. Without an option, opens the search window.\n"
    "\n"
    "  --sources  edit the search sources (sources.toml) in the Sources dialog, without the search window\n"
    "  --help     show this help and exit\n";

// Exit status for a command line the program does not understand, as for other command-line tools.
constexpr int usage_error = 2;

}  // namespace

int main(int argc, char** argv) {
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
