#include "search/page_fetch.h"

#include <ctime>
#include <system_error>
#include <utility>

#include "net/http_request.h"
#include "net/http_status.h"
#include "text/trace.h"

namespace lunvek {

namespace {

PageAnswer ask(const Text& address, const std::atomic<bool>* cancel, const std::string& user_agent,
               std::chrono::milliseconds time_limit) {
    HttpRequestOptions options;
    options.cancel = cancel;
    options.time_limit = time_limit;
    if (!user_agent.empty()) {
        options.headers = "User-Agent: " + user_agent;
    }
    PageAnswer answer;
    answer.body = http_request(address, options);
    answer.arrived = std::chrono::steady_clock::now();
    answer.cut_short = options.cut_short;
    answer.timed_out = options.timed_out;
    if (answer.cut_short || answer.timed_out) {
        answer.body.clear();  // part of a page is no page: read, it would pass for a shorter list
        return answer;
    }
    answer.status = response_status(options.response_headers);
    answer.retry_after = retry_after(options.response_headers, std::time(nullptr));
    return answer;
}

}  // namespace

PageAnswer fetch_page(const Text& address, const std::atomic<bool>* cancel, const std::string& user_agent,
                      std::chrono::milliseconds time_limit) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + time_limit;
    PageAnswer answer = ask(address, cancel, user_agent, time_limit);
    const bool cancelled = cancel != nullptr && cancel->load();
    if (answer.status != 0 || answer.timed_out || cancelled) {
        return answer;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
        answer.timed_out = true;
        return answer;
    }
    if (trace_enabled()) {
        trace(
            "result page asked once more: " + std::string(answer.cut_short ? "its answer was cut short" : "no answer") +
            " (" + trace_bytes(without_secrets(address), 200) + ")");
    }
    return ask(address, cancel, user_agent, left);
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
