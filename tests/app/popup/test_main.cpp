// GTK starts in the window tests' fixture, not here: listing the tests must work without a display. A fault
// our code logs fails the test.
#include <gtest/gtest.h>

#include "tests/app/log_checks.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    lunvek::testing::fail_tests_on_criticals();
    return RUN_ALL_TESTS();
}
