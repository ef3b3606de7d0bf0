// Trying a Torznab source out from the Sources dialog, on its worker: the check does not outlive the dialog.
#include "app/workers/source_check_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "app/dispatch/worker_threads.h"
#include "tests/app/main_loop.h"
#include "tests/net/scripted_server.h"

namespace lunvek::testing {
namespace {

TEST(SourceCheck, EndsAtOnceWhenTheDialogGoes) {
    // Two bytes a second, above any stall limit, for longer than the test waits.
    ScriptedServer trickling([](Exchange& ex) {
        ex.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n<caps>");
        for (int n = 0; n < 40 && ex.pause(500ms) && ex.send("  "); ++n) {
        }
        ex.close();
    });
    ASSERT_TRUE(wait_for_workers(10s));
    auto context = std::make_shared<AppContext>(AppSettings{});
    ASSERT_TRUE(start_source_check(context, {"slow", trickling.url("/api"), ""}, 1));
    pump_for(300ms);
    EXPECT_EQ(trickling.requests().size(), 1u);
    context->ui.close();
    EXPECT_TRUE(wait_for_workers(3s));
}

}  // namespace
}  // namespace lunvek::testing
