// The window thread's one identity, and the checks that window code runs on it and worker code off it.
// Every window control, the dispatcher's queue and the window's own state belong to that one thread; a call
// from elsewhere races with the toolkit and shows only on some timings, so where the checks are built in
// (LUNVEK_THREAD_CHECKS: the builds scripts/test makes) it stops the program at the call instead.
#pragma once

#include <source_location>

namespace lunvek {

// Where a check was called from: std::source_location, which clang 14 (the lint's clang-tidy) cannot compile
// from libstdc++ 12; for that reader alone a stand-in of its shape takes its place, constexpr as clang 14
// refuses a consteval call as a default argument. Every compiler that builds the program has the real one.
#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
class SourceLocation {
  public:
    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                            const char* function = __builtin_FUNCTION(),
                                            unsigned line = __builtin_LINE()) noexcept {
        SourceLocation where;
        where.file_ = file;
        where.function_ = function;
        where.line_ = line;
        return where;
    }
    [[nodiscard]] constexpr const char* file_name() const noexcept { return file_; }
    [[nodiscard]] constexpr const char* function_name() const noexcept { return function_; }
    [[nodiscard]] constexpr unsigned line() const noexcept { return line_; }

  private:
    const char* file_ = "";
    const char* function_ = "";
    unsigned line_ = 0;
};
#endif

// Whether this build stops at a call from the wrong thread.
#ifdef LUNVEK_THREAD_CHECKS
inline constexpr bool thread_checks_built_in = true;
#else
inline constexpr bool thread_checks_built_in = false;
#endif

// Records the calling thread as THE window thread: once at start-up, before any worker starts. The first
// dispatcher built (app/dispatch/ui_dispatch.h) marks its thread when nothing has been marked yet, so a
// program that has a dispatcher always has a window thread. The first mark stays: marking a second, different
// thread stops the program with checks on and changes nothing with them off.
void mark_window_thread();
// False on every thread while nothing is marked.
[[nodiscard]] bool on_window_thread();
[[nodiscard]] bool window_thread_marked();

namespace thread_check_detail {
// Stops the program, naming `where`, when the calling thread is not (`window`) or is (`!window`) the window
// thread, or when no window thread has been marked.
void expect(bool window, const SourceLocation& where);
}  // namespace thread_check_detail

// Window-thread functions call this first; worker-only functions call expect_worker_thread() where cheap.
// With checks on, a call from the wrong thread logs the function and file:line (std::source_location) and
// aborts; with checks off they compile to nothing. Before any thread is marked both fail: no call can be
// told to be on the right thread then.
#ifdef LUNVEK_THREAD_CHECKS
inline void expect_window_thread(SourceLocation where = SourceLocation::current()) {
    thread_check_detail::expect(true, where);
}
inline void expect_worker_thread(SourceLocation where = SourceLocation::current()) {
    thread_check_detail::expect(false, where);
}
#else
inline void expect_window_thread(SourceLocation /*where*/ = SourceLocation::current()) {}
inline void expect_worker_thread(SourceLocation /*where*/ = SourceLocation::current()) {}
#endif

}  // namespace lunvek
