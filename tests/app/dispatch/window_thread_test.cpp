// The window thread's one identity and the checks on it. A program of its own, unlike the rest of app/'s tests:
// their main marks its thread first, and what happens before anything is marked is under test here.
// Every death test runs in a fresh process (the threadsafe style starts the program again), so a mark made
// there never reaches another test.
#include "app/dispatch/window_thread.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "app/dispatch/ui_dispatch.h"
#include "app/dispatch/waits.h"

namespace lunvek {
namespace {

void window_only() {
    expect_window_thread();
}

void worker_only() {
    expect_worker_thread();
}

void on_a_worker(const std::function<void()>& call) {
    std::thread worker(call);
    worker.join();
}

class ThreadChecks : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!thread_checks_built_in) {
            GTEST_SKIP() << "this build has no thread checks (configure with -DLUNVEK_THREAD_CHECKS=ON)";
        }
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

// A check that passed while no thread was marked would pass every call of a program that forgot to mark.
TEST_F(ThreadChecks, NothingMarkedFailsEveryCheckOnEveryThread) {
    EXPECT_EXIT(std::exit(window_thread_marked() || on_window_thread() ? 1 : 0), ::testing::ExitedWithCode(0), "");
    EXPECT_DEATH(window_only(), "window_only.*before any thread was marked");
    EXPECT_DEATH(worker_only(), "worker_only.*before any thread was marked");
    EXPECT_DEATH(on_a_worker(window_only), "window_only.*before any thread was marked");
    EXPECT_DEATH(on_a_worker(worker_only), "worker_only.*before any thread was marked");
}

TEST_F(ThreadChecks, ACallFromTheWrongThreadStopsTheProgramNamingTheFunctionAndItsLine) {
    mark_window_thread();
    UiDispatch ui;
    const struct {
        const char* name;
        std::function<void()> call;
        bool on_window;     // where the call belongs
        const char* names;  // the function and its file; its line follows
    } cases[] = {
        {"a window function", window_only, true, "window_only\\(\\) \\(.*window_thread_test\\.cpp"},
        {"a worker function", worker_only, false, "worker_only\\(\\) \\(.*window_thread_test\\.cpp"},
        {"closing the dispatcher", [&ui] { ui.close(); }, true, "UiDispatch::close\\(\\) \\(.*ui_dispatch\\.cpp"},
        {"turning the window's loop", process_pending_input, true, "process_pending_input\\(\\) \\(.*waits\\.cpp"},
        {"waiting on the window's loop", [] { wait_dispatching(1); }, true,
         "wait_dispatching\\(int\\) \\(.*waits\\.cpp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string wrong = c.on_window ? "must run on the window thread and was called on another thread"
                                              : "must run on a worker thread and was called on the window thread";
        if (c.on_window) {
            EXPECT_DEATH(on_a_worker(c.call), std::string(c.names) + ":[0-9]+\\) " + wrong);
        } else {
            EXPECT_DEATH(c.call(), std::string(c.names) + ":[0-9]+\\) " + wrong);
        }
    }
    // The same calls on their own thread go through.
    window_only();
    on_a_worker(worker_only);
    process_pending_input();
    wait_dispatching(1);
    ui.close();
    EXPECT_TRUE(ui.closed());
}

TEST_F(ThreadChecks, ASecondWindowThreadStopsTheProgram) {
    mark_window_thread();
    mark_window_thread();  // the same thread again changes nothing
    EXPECT_DEATH(on_a_worker(mark_window_thread), "mark_window_thread.*marks a second window thread");
    // A dispatcher's work runs on the thread that turns the default loop: built elsewhere, nothing it ran
    // would be where its callers believe.
    EXPECT_DEATH(on_a_worker([] { UiDispatch elsewhere; }), "UiDispatch.*must run on the window thread");
}

// A program without start-up (a test of the dispatcher alone) still has one window thread: the first
// dispatcher's. Its calls from a worker run there, one made there runs at once, and no check trips on the way.
// Needs no checks: with them off the identity still chooses each call's path.
TEST(WindowThread, TheFirstDispatcherMarksItsThreadWhenNothingIsMarked) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            UiDispatch ui;
            bool right = on_window_thread();
            std::atomic<bool> worker_off{true};
            std::atomic<int> answered_on_window{-1};
            std::atomic<bool> done{false};
            std::thread worker([&] {
                worker_off = !on_window_thread();
                answered_on_window = ui.call<int>([] { return on_window_thread() ? 1 : 0; }, -2);
                done = true;
            });
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!done && std::chrono::steady_clock::now() < deadline) {
                g_main_context_iteration(nullptr, FALSE);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (!done) {
                ui.close();  // the call gets its fallback, and the worker ends
            }
            worker.join();
            right = right && worker_off && answered_on_window == 1 && ui.call<int>([] { return 7; }, -1) == 7;
            std::exit(right ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace lunvek
