#include "app/dispatch/window_thread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace lunvek {

namespace {

// A default id is no thread: nothing is marked yet.
std::atomic<std::thread::id> window_thread{};

[[noreturn]] void stop(const char* what, const SourceLocation& where) {
    // Straight to stderr and no further: a log handler might take locks, or itself call into window code.
    std::fprintf(stderr, "lunvek: thread check failed: %s (%s:%u) %s\n", where.function_name(), where.file_name(),
                 where.line(), what);
    std::fflush(stderr);
    std::abort();
}

}  // namespace

void mark_window_thread() {
    const std::thread::id self = std::this_thread::get_id();
    std::thread::id unmarked{};
    if (window_thread.compare_exchange_strong(unmarked, self) || unmarked == self) {
        return;
    }
    if constexpr (thread_checks_built_in) {
        stop("marks a second window thread", SourceLocation::current());
    }
}

bool on_window_thread() {
    return window_thread.load() == std::this_thread::get_id();
}

bool window_thread_marked() {
    return window_thread.load() != std::thread::id{};
}

namespace thread_check_detail {

void expect(bool window, const SourceLocation& where) {
    const std::thread::id marked = window_thread.load();
    if (marked == std::thread::id{}) {
        stop("was called before any thread was marked as the window thread", where);
    }
    if (window && marked != std::this_thread::get_id()) {
        stop("must run on the window thread and was called on another thread", where);
    }
    if (!window && marked == std::this_thread::get_id()) {
        stop("must run on a worker thread and was called on the window thread", where);
    }
}

}  // namespace thread_check_detail

}  // namespace lunvek
