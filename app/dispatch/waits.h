// The window thread's identity, and waiting on it without freezing the window: a wait there keeps the main
// loop turning. Worker threads never call the two waits (they own no windows and simply sleep); calling
// one off the window thread does not turn the loop, it only sleeps or returns.
#pragma once

namespace lunvek {

// Records the calling thread as the window thread; done once at start-up, before any worker starts.
void mark_window_thread();
bool on_window_thread();

// Window thread: handles the window events already waiting, then returns.
void process_pending_input();

// Window thread: waits `milliseconds`, handling window events meanwhile.
void wait_dispatching(int milliseconds);

}  // namespace lunvek
