// The owners of the kept-alive connections. Each reuse key has a lane: one thread and one libcurl multi handle,
// which alone touches that key's connections, so transfers on any thread can share them at once (HTTP/1.1
// connections side by side, over TLS too) without libcurl's connection cache ever being used from two threads.
// A lane idle for the limits' idle connection time closes its connections and its thread ends, so a server
// that was stopped is not held open.
#pragma once

#include <curl/curl.h>

#include <atomic>

#include "net/internal/reuse_key.h"

namespace lunvek::detail {

// Runs the transfer set up on `handle` (an easy handle in no multi handle) to its end on the lane of `key`,
// and returns libcurl's result; the calling thread waits. Once `cancel` is set the transfer ends at once
// (CURLE_ABORTED_BY_CALLBACK): one not yet started never starts, and one cut short takes its connection with
// it unless that connection carries other streams.
[[nodiscard]] CURLcode run_on_lane(CURL* handle, const ReuseKey& key, const std::atomic<bool>* cancel);

}  // namespace lunvek::detail
