#include "search/page_fetch.h"

#include <ctime>
#include <system_error>
#include <utility>

#include "net/http_request.h"
#include "net/http_status.h"

namespace lunvek {

PageAnswer fetch_page(const Text& address, const std::atomic<bool>* cancel, const std::string& user_agent) {
    HttpRequestOptions options;
    options.cancel = cancel;
    if (!user_agent.empty()) {
        options.headers = "User-Agent: " + user_agent;
    }
    PageAnswer answer;
    answer.body = http_request(address, options);
    answer.arrived = std::chrono::steady_clock::now();
    answer.status = response_status(options.response_headers);
    answer.retry_after = retry_after(options.response_headers, std::time(nullptr));
    return answer;
}

PageFetch::PageFetch(Text address, Text keyword, std::string user_agent)
    : address_(std::move(address)), keyword_(std::move(keyword)), user_agent_(std::move(user_agent)) {
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        run();  // no thread to be had: asked here, so the page is only late, never lost
    }
}

PageFetch::~PageFetch() {
    cancelled_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

void PageFetch::run() {
    PageAnswer answer = fetch_page(address_, &cancelled_, user_agent_);
    std::lock_guard lock(mutex_);
    answer_ = std::move(answer);
    done_ = true;
    came_.notify_all();
}

bool PageFetch::wait_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return came_.wait_for(lock, limit, [this] { return done_; });
}

}  // namespace lunvek
