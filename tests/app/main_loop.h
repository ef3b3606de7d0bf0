// Turning the window thread's main loop from a test until something happens: the window tests and the popup
// window's tests share it. GLib only, so the popup's tests need nothing of the program.
#pragma once

#include <chrono>
#include <functional>

namespace lunvek::testing {

using namespace std::chrono_literals;

// Runs the default main context until `done` holds or `limit` has passed; returns whether `done` held.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s);

// Runs the default main context for `time`.
void pump_for(std::chrono::milliseconds time);

}  // namespace lunvek::testing
