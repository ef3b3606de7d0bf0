// `lunvek --check-site FILE [KEYWORD]`: a definition writer's check of one definition file, run without a
// display. It reads the file as a search would, asks the site for the first page of one keyword as a search
// would, and shows what each expression found there, so a field that finds nothing is seen at once.
#pragma once

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string_view>

#include "search/page_fetch.h"

namespace lunvek {

// The exit statuses of a check, for scripts that watch a site.
enum SiteCheckStatus : int {
    site_check_found = 0,        // the first page gave results
    site_check_nothing = 1,      // the site said it found nothing, or its page gave no result (a changed layout)
    site_check_invalid = 2,      // the file cannot be used (or the command line was wrong)
    site_check_unreachable = 3,  // no answer, a status outside 2xx, an empty page, or one cut short or late
};

inline constexpr std::string_view site_check_default_keyword = "test";

// Checks the definition at `file` with `keyword` (UTF-8): the report on `out`, a problem that ends the check
// on `err`. The page is waited for as a search waits, at most `page_limit`. Returns one of SiteCheckStatus.
int check_site(const std::filesystem::path& file, std::string_view keyword, std::ostream& out, std::ostream& err,
               std::chrono::milliseconds page_limit = page_time_limit);

}  // namespace lunvek
