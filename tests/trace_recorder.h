// For the layers' tests: a trace sink that keeps every message, installed while a TraceRecorder lives.
// Header only, on text/trace.h alone, so every layer's test program can use it.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "text/trace.h"

namespace lunvek::testing {

class TraceRecorder {
  public:
    TraceRecorder() {
        clear();
        set_trace_sink(&record);
    }
    ~TraceRecorder() { set_trace_sink(nullptr); }
    TraceRecorder(const TraceRecorder&) = delete;
    TraceRecorder& operator=(const TraceRecorder&) = delete;

    std::vector<std::string> messages() const {
        std::lock_guard lock(kept().mutex);
        return kept().messages;
    }
    void clear() {
        std::lock_guard lock(kept().mutex);
        kept().messages.clear();
    }

  private:
    struct Kept {
        std::mutex mutex;
        std::vector<std::string> messages;
    };
    static Kept& kept() {
        static auto* instance = new Kept;  // never destroyed: a late worker may still trace at exit
        return *instance;
    }
    static void record(std::string_view message) {
        std::lock_guard lock(kept().mutex);
        kept().messages.emplace_back(message);
    }
};

}  // namespace lunvek::testing
