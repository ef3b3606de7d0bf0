// Worker threads: a routine that throws is a bug of ours; it is reported once and its worker still counts
// as ended.
#include "app/worker_threads.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "log_checks.h"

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

}  // namespace
}  // namespace lunvek
