// The layers' developer trace in the program: debug messages under our log domain, from any thread.
#include "app/dispatch/diagnostics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "tests/app/log_checks.h"
#include "text/trace.h"

namespace lunvek {
namespace {

TEST(DeveloperTrace, ReachesTheLogAsDebugMessagesUnderOurDomainFromAnyThread) {
    const testing::LogRecord debug(testing::LogRecord::Level::debug);
    const bool installed_before = trace_enabled();  // by the toolkit's start, when a window test ran first
    install_trace_sink();
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([t] { trace("from thread " + std::to_string(t)); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    trace("电影: UTF-8 as it is, 100% literal");  // not a format string
    set_trace_sink(nullptr);
    trace("after the sink is gone");
    if (installed_before) {
        install_trace_sink();
    }
    std::vector<std::string> messages = debug.messages();
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(messages, (std::vector<std::string>{"from thread 0", "from thread 1", "from thread 2",
                                                  "电影: UTF-8 as it is, 100% literal"}));
}

}  // namespace
}  // namespace lunvek
