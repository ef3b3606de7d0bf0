#include "app/dispatch/diagnostics.h"

#include <glib.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

#include "text/trace.h"

namespace lunvek {

static_assert(std::string_view(G_LOG_DOMAIN) == log_domain, "app/ logs under one domain");

namespace {

std::string describe(const std::exception_ptr& fault) {
    try {
        std::rethrow_exception(fault);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception that is not a std::exception";
    }
}

void log_trace(std::string_view message) {
    g_log(log_domain, G_LOG_LEVEL_DEBUG, "%.*s", static_cast<int>(message.size()), message.data());
}

}  // namespace

void report_fault(const char* where, const std::exception_ptr& fault) {
    const std::string what = fault ? describe(fault) : std::string("no exception");
    g_log(log_domain, G_LOG_LEVEL_CRITICAL, "%s ended on an exception: %s", where, what.c_str());
}

void install_trace_sink() {
    set_trace_sink(&log_trace);
}

void trace_startup_step(const char* step) {
    static const auto first = std::chrono::steady_clock::now();
    if (!trace_enabled()) {
        return;
    }
    const std::chrono::duration<double, std::milli> since = std::chrono::steady_clock::now() - first;
    char line[160];
    std::snprintf(line, sizeof line, "start-up: %s at %.1f ms", step, since.count());
    trace(line);
}

}  // namespace lunvek
