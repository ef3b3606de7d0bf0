#include "app/context/app_settings.h"

#include <system_error>

#include "search/site_definition.h"
#include "search/sources.h"

namespace lunvek {

AppSettings built_in_settings() {
    AppSettings settings;
    settings.search_base = LUNVEK_SEARCH_BASE;
    settings.update_base = LUNVEK_UPDATE_BASE;
    settings.home_url = LUNVEK_HOME_URL;
    settings.subscribe_url = LUNVEK_SUBSCRIBE_URL;
    if (const auto path = sources_file_path()) {
        settings.sources_file = path->string();
    }
    settings.site_folders = site_definition_folders(shipped_site_folders());
    return settings;
}

std::vector<std::filesystem::path> shipped_site_folders() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        std::filesystem::path installed = (program.parent_path() / LUNVEK_SITES_FROM_PROGRAM).lexically_normal();
        // An installed program never reaches into the tree it was built from.
        if (std::filesystem::is_directory(installed, error)) {
            return {installed};
        }
    }
    return {LUNVEK_SITES_SOURCE_DIR};
}

}  // namespace lunvek
