#include "app/workers/version_check_worker.h"

#include <chrono>
#include <thread>

#include "app/dispatch/window_thread.h"
#include "app/widgets/desktop_open.h"
#include "net/http_request_timed.h"

namespace lunvek {

namespace {

constexpr int version_date_length = 8;

}  // namespace

// NOLINTNEXTLINE(performance-unnecessary-value-param): the worker's own reference keeps the context alive
void version_check_worker(std::shared_ptr<AppContext> context) {
    expect_worker_thread();
    const AppSettings& settings = context->settings;
    Bytes body =
        http_request_timed(settings.update_base + "/soft/version.html", "GET", {}, {}, settings.version_timeout_s);
    const Text fetched_version = bytes_to_text(body);
    std::this_thread::sleep_for(std::chrono::milliseconds(settings.version_notice_delay_ms));

    // Any other eight bytes count as a new version, an older date included: the site names the one to use.
    if (text_length(fetched_version) != version_date_length || fetched_version == current_version) {
        return;
    }
    if (!show_message_and_wait(*context, &AppContext::startup_window, new_version_text, new_version_caption)) {
        return;  // the window closed before the user did: nobody asked for the page any more
    }
    context->ui.post([address = settings.update_base + "/soft/update.html"] { open_with_desktop(address); });
}

}  // namespace lunvek
