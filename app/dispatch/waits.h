// Waiting on the window thread without freezing the window: a wait there keeps the main loop turning.
// Worker threads never call these (they own no windows and simply sleep): with the thread checks on such a
// call stops the program; with them off it does not turn the window's loop from the worker, it only sleeps
// or returns.
#pragma once

namespace lunvek {

// Window thread: handles the window events already waiting, then returns.
void process_pending_input();

// Window thread: waits `milliseconds`, handling window events meanwhile.
void wait_dispatching(int milliseconds);

}  // namespace lunvek
