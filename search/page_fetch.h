// One result page asked for on a thread of its own, so that the search can have several pages in flight
// while it hands over the rows of an earlier one. What came back is kept as it came, with what the search
// needs to be polite: the status and the wait a rate-limited answer asks for. Part of a page is no page.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "text/text.h"

namespace lunvek {

// The longest a result page is waited for, from the first request to the last byte of its answer.
inline constexpr std::chrono::seconds page_time_limit{60};

struct PageAnswer {
    Bytes body;      // empty when no whole answer came
    int status = 0;  // 0 without a whole answer
    std::optional<std::chrono::seconds> retry_after;
    std::chrono::steady_clock::time_point arrived;
    // Why no answer came, when one began: it broke off before its end (asked twice), or it was not whole
    // within the time limit.
    bool cut_short = false;
    bool timed_out = false;

    // The server asks to be asked later: too many requests, or not able to serve now.
    [[nodiscard]] bool limited() const { return status == 429 || status == 503; }
};

// Asks for `address` on the calling thread. Ends at once, with an empty answer, once `cancel` is set.
// `user_agent` "" sends the program's own. An answer cut short, or a connection that failed, is asked once
// more within the same `time_limit`; one that ran out of time is not.
[[nodiscard]] PageAnswer fetch_page(const Text& address, const std::atomic<bool>* cancel = nullptr,
                                    const std::string& user_agent = {},
                                    std::chrono::milliseconds time_limit = page_time_limit);

class PageFetch {
  public:
    // Asks at once. `keyword` is the keyword the address was made with, kept for the search to compare.
    PageFetch(Text address, Text keyword, std::string user_agent = {});
    // Cancels the request if it is still in flight, and waits for its thread.
    ~PageFetch();
    PageFetch(const PageFetch&) = delete;
    PageFetch& operator=(const PageFetch&) = delete;

    // Ends the request at once if it is still in flight or not yet made; its answer is then empty.
    void cancel() { cancelled_ = true; }
    // True once the answer came, waiting up to `limit` for it.
    [[nodiscard]] bool wait_for(std::chrono::milliseconds limit);
    // The answer; only after wait_for said it came.
    [[nodiscard]] const PageAnswer& answer() const { return answer_; }

    [[nodiscard]] const Text& address() const { return address_; }
    [[nodiscard]] const Text& keyword() const { return keyword_; }

  private:
    void run();

    Text address_;  // never changed once asked, like keyword_
    Text keyword_;
    std::string user_agent_;
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::condition_variable came_;
    bool done_ = false;
    PageAnswer answer_;  // written by the fetch's thread before done_
    std::thread thread_;
};

}  // namespace lunvek
