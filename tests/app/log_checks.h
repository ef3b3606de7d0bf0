// Our log domain in the application's test programs. A critical under it is a fault of our own code (see
// app/dispatch/diagnostics.h): it fails the running test, whichever thread logs it. A test that provokes messages on
// purpose collects them with a LogRecord instead. Header only: the popup's test program uses it too.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/dispatch/diagnostics.h"

namespace lunvek::testing {

namespace log_checks_detail {

struct State {
    std::mutex mutex;
    std::vector<std::string>* criticals = nullptr;  // a LogRecord's, while one collects
    std::vector<std::string>* debug = nullptr;
};

inline State& state() {
    static auto* instance = new State;  // never destroyed: a late worker may still log at exit
    return *instance;
}

inline void handle(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    const bool critical = (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR | G_LOG_LEVEL_WARNING)) != 0;
    if (std::vector<std::string>* record = critical ? s.criticals : s.debug) {
        record->push_back(message);
    } else if (critical) {
        ADD_FAILURE() << domain << " logged a fault: " << message;
    } else {
        g_log_default_handler(domain, level, message, nullptr);
    }
}

}  // namespace log_checks_detail

// Called by main() before the tests run.
inline void fail_tests_on_criticals() {
    g_log_set_handler(log_domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL),
                      log_checks_detail::handle, nullptr);
}

// While it lives, the messages of our domain at one level (criticals and warnings count as one) are kept
// here instead of failing the test or going to the default handler.
class LogRecord {
  public:
    enum class Level { criticals, debug };
    explicit LogRecord(Level level) : level_(level) {
        auto& s = log_checks_detail::state();
        std::lock_guard lock(s.mutex);
        slot(s) = &messages_;
    }
    ~LogRecord() {
        auto& s = log_checks_detail::state();
        std::lock_guard lock(s.mutex);
        slot(s) = nullptr;
    }
    LogRecord(const LogRecord&) = delete;
    LogRecord& operator=(const LogRecord&) = delete;

    std::vector<std::string> messages() const {
        std::lock_guard lock(log_checks_detail::state().mutex);
        return messages_;
    }
    // Messages that contain `part`.
    int count(const std::string& part) const {
        int n = 0;
        for (const std::string& message : messages()) {
            n += message.find(part) != std::string::npos ? 1 : 0;
        }
        return n;
    }

  private:
    std::vector<std::string>*& slot(log_checks_detail::State& s) const {
        return level_ == Level::criticals ? s.criticals : s.debug;
    }

    Level level_;
    std::vector<std::string> messages_;
};

}  // namespace lunvek::testing
