// What the program tells a developer and never the user, under the log domain "lunvek": a fault of our own
// code as a critical, and the layers' developer trace as debug messages (shown only with
// G_MESSAGES_DEBUG=lunvek).
#pragma once

#include <exception>

namespace lunvek {

// Every file of app/ is compiled with G_LOG_DOMAIN set to this (app/CMakeLists.txt), so a plain g_warning
// lands here too.
inline constexpr const char* log_domain = "lunvek";

// An exception that escaped our own code is a bug, not a quiet failure: logged once as a critical, with
// what() when it is a std::exception. `where` says what ended on it ("a worker").
void report_fault(const char* where, const std::exception_ptr& fault);

// Routes the layers' trace (text/trace.h) to g_debug under log_domain. Any thread; idempotent.
void install_trace_sink();

// Start-up, step by step, in the trace: "start-up: STEP at N ms", counted from the first call (main() makes
// it first, with "main"). What happens before main(), the dynamic loader's work, the benchmark measures.
void trace_startup_step(const char* step);

}  // namespace lunvek
