// Worker threads: a routine that throws is a bug of ours; it is reported once and its worker still counts
// as ended.
#include "app/dispatch/worker_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "tests/app/log_checks.h"

namespace lunvek {
namespace {

TEST(WorkerThreads, ARoutineThatThrowsIsReportedOnceAndItsWorkerEnds) {
    const struct {
        const char* name;
        std::function<void()> routine;
        const char* reported;
    } cases[] = {
        {"std::exception", [] { throw std::logic_error("index out of range"); },
         "a worker ended on an exception: index out of range"},
        {"anything else", [] { throw 7; }, "a worker ended on an exception: an exception that is not a std::exception"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::LogRecord criticals(testing::LogRecord::Level::criticals);
        ASSERT_TRUE(start_worker(c.routine));
        ASSERT_TRUE(wait_for_workers(std::chrono::seconds(10)));
        EXPECT_EQ(running_workers(), 0);
        EXPECT_EQ(criticals.messages(), std::vector<std::string>{c.reported});
    }
}

// What a routine owns (perhaps the last reference to the program's context) is gone before its worker counts
// as ended: once the count is zero the program may exit, and it must not do so under a destructor still
// running on a worker.
TEST(WorkerThreads, ARoutinesCapturesAreGoneWhenItsWorkerCountsAsEnded) {
    std::atomic<bool> released = false;
    auto last_owner = std::shared_ptr<int>(new int(0), [&released](const int* owned) {
        delete owned;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a slow release shows the order
        released = true;
    });
    ASSERT_TRUE(start_worker([owner = std::move(last_owner)] {}));
    ASSERT_TRUE(wait_for_workers(std::chrono::seconds(10)));
    EXPECT_TRUE(released);
    // Whatever the outcome, the release ends before `released` goes out of scope.
    while (!released) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace
}  // namespace lunvek
