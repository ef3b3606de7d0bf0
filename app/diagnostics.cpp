#include "app/diagnostics.h"

#include <glib.h>

#include <string>

namespace lunvek {

namespace {

std::string describe(std::exception_ptr fault) {
    try {
        std::rethrow_exception(fault);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception that is not a std::exception";
    }
}

}  // namespace

void report_fault(const char* where, std::exception_ptr fault) {
    const std::string what = fault ? describe(fault) : std::string("no exception");
    g_log(log_domain, G_LOG_LEVEL_CRITICAL, "%s ended on an exception: %s", where, what.c_str());
}

}  // namespace lunvek
