// The application's tests run in one process: a private desktop (XDG folders with a recording handler for
// magnet and web addresses) is set up before the toolkit starts. A fault our code logs fails the test.
#include <gtest/gtest.h>

#include "app/dispatch/window_thread.h"
#include "tests/app/gui_support.h"
#include "tests/app/log_checks.h"

int main(int argc, char** argv) {
    // Every test runs its windows and dispatchers on this thread, as the program does on its first.
    lunvek::mark_window_thread();
    ::testing::InitGoogleTest(&argc, argv);
    lunvek::testing::fail_tests_on_criticals();
    lunvek::testing::prepare_test_desktop();
    const int result = RUN_ALL_TESTS();
    lunvek::testing::remove_test_desktop();
    return result;
}
