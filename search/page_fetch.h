// One result page asked for on a thread of its own, so that the search can have several pages in flight
// while it hands over the rows of an earlier one. What came back is kept as it came, with what the search
// needs to be polite: the status and the wait a rate-limited answer asks for.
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

struct PageAnswer {
    Bytes body;  // empty when no answer came
    int status = 0;
    std::optional<std::chrono::seconds> retry_after;
    std::chrono::steady_clock::time_point arrived;

    // The server asks to be asked later: too many requests, or not able to serve now.
    [[nodiscard]] bool limited() const { return status == 429 || status == 503; }
};

// Asks for `address` on the calling thread. Ends at once, with an empty answer, once `cancel` is set.
// `user_agent` "" sends the program's own.
[[nodiscard]] PageAnswer fetch_page(const Text& address, const std::atomic<bool>* cancel = nullptr,
                                    const std::string& user_agent = {});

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
