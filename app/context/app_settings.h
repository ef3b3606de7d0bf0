// Where the program goes on the network and how long its deliberate waits last.
// The program itself only ever uses built_in_settings(); tests point a window at a site on a free port.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lunvek {

struct AppSettings {
    std::string search_base;    // scheme and host, no trailing slash; also the start of detail links
    std::string update_base;    // "/soft/version.html" and "/soft/update.html" live under it
    std::string home_url;       // the maker's home page, also the home link's caption
    std::string subscribe_url;  // the mailing-list subscription page
    std::string sources_file;   // the user's sources.toml, read at every search; "" for none
    // Where a [[site]]'s definition is looked for, the user's folder first, then the shipped definitions.
    std::vector<std::filesystem::path> site_folders;
    int version_notice_delay_ms = 5000;  // pause between fetching the version date and telling the user
    int final_status_delay_ms = 500;     // longer than one animation cycle, so no busy text lands after it
    int animation_period_ms = 200;
    int version_timeout_s = 10;
};

// The addresses chosen when the program was built (CMake cache variables).
AppSettings built_in_settings();

// The shipped definitions: in the installed layout beside the program, else (a build tree) in the source tree
// it was built from.
std::vector<std::filesystem::path> shipped_site_folders();

}  // namespace lunvek
