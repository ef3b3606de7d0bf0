// The one way from a worker thread to the window thread.
// post() queues work that runs on the window thread in the order it was posted, from every thread together.
// call() and ask() also wait for the window thread's answer. Once close() has run (the window is gone),
// queued work is dropped unrun, new posts are dropped, and every waiting call returns its fallback at once.
// An exception thrown by the work itself is a bug of ours, never taken for a closed window: call() and ask()
// rethrow it to the waiting thread; posted work that throws is reported (report_fault) and the rest of the
// queue still runs.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

#include "app/dispatch/window_thread.h"

namespace lunvek {

class UiDispatch {
  public:
    // Must be constructed on the window thread (window_thread.h): that thread's default main context runs the
    // work. The first dispatcher built where no window thread was marked yet marks its own thread.
    UiDispatch();
    ~UiDispatch();
    UiDispatch(const UiDispatch&) = delete;
    UiDispatch& operator=(const UiDispatch&) = delete;

    void post(std::function<void()> work);

    // Runs `work` on the window thread and returns its result; `fallback` when the window is gone first.
    // What `work` throws is rethrown here.
    template <typename Result>
    Result call(std::function<Result()> work, Result fallback);

    // For answers that come later (a message box): `start` runs on the window thread and hands its answer
    // to the callback it is given, at most once. If every copy of that callback is dropped unanswered
    // (the window closed), the waiting thread gets `fallback`. What `start` throws is rethrown here.
    template <typename Result>
    Result ask(std::function<void(std::function<void(Result)>)> start, Result fallback);

    // Window thread only. Idempotent. The destructor closes too, on whichever thread lets the dispatcher go
    // (a worker may hold the last reference).
    void close();
    [[nodiscard]] bool closed() const;
    // Set by close(): given to a worker's request as its cancel flag, it ends the request once the window is
    // gone. Valid as long as this dispatcher is.
    [[nodiscard]] const std::atomic<bool>* closed_flag() const { return &closed_flag_; }

    struct Queue;  // the shared state behind the dispatcher; defined in the implementation

  private:
    // The fallback is for work dropped unrun: anything else the answer holds is the work's own exception.
    template <typename Result>
    static Result answer_or_fallback(std::future<Result>& answer, Result& fallback);

    // Keeps the window thread's loop turning while a call made on the window thread itself waits.
    void iterate_until(const std::function<bool()>& done);
    // What close() does, from any thread.
    void close_queue();

    std::shared_ptr<Queue> queue_;
    std::atomic<bool> closed_flag_{false};
};

template <typename Result>
Result UiDispatch::call(std::function<Result()> work, Result fallback) {
    if (on_window_thread()) {
        return closed() ? fallback : work();
    }
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
    std::future<Result> answer = task->get_future();
    // The queue holds the only reference: dropping the work breaks the promise and wakes this thread.
    post([task = std::move(task)] { (*task)(); });
    return answer_or_fallback(answer, fallback);
}

template <typename Result>
Result UiDispatch::ask(std::function<void(std::function<void(Result)>)> start, Result fallback) {
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> answer = promise->get_future();
    // The promise is shared only by copies of the reply callback: when the last of them is destroyed
    // unanswered, the promise breaks and the waiting thread wakes up.
    struct Reply {
        std::shared_ptr<std::promise<Result>> promise;
        std::shared_ptr<std::once_flag> once = std::make_shared<std::once_flag>();
        void operator()(Result value) const {
            std::call_once(*once, [&] { promise->set_value(std::move(value)); });
        }
        void fail(std::exception_ptr fault) const {
            std::call_once(*once, [&] { promise->set_exception(std::move(fault)); });
        }
    };
    post([start = std::move(start), reply = Reply{std::move(promise)}]() mutable {
        auto handed = std::move(reply);
        const Reply on_fault = handed;  // dies with this run, so a dropped reply still breaks the promise
        try {
            start(std::function<void(Result)>(std::move(handed)));
        } catch (...) {
            on_fault.fail(std::current_exception());
        }
    });
    if (on_window_thread()) {
        iterate_until([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    }
    return answer_or_fallback(answer, fallback);
}

template <typename Result>
Result UiDispatch::answer_or_fallback(std::future<Result>& answer, Result& fallback) {
    // Shared, so that this thread holds the answer's state until it has looked at the fault. A plain future lets
    // go of it as get() throws; the window thread may then free the fault, ordered after that look only by the
    // C++ runtime's own reference count, which ThreadSanitizer cannot see, so it reports a race.
    const std::shared_future<Result> shared = answer.share();
    try {
        return shared.get();
    } catch (const std::future_error& e) {
        if (e.code() != std::future_errc::broken_promise) {
            throw;
        }
        return std::move(fallback);  // the work was dropped because the window went away
    }
}

}  // namespace lunvek
