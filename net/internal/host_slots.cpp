#include "net/internal/host_slots.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "net/internal/transfer.h"

namespace lunvek::detail {

namespace {

struct HostQueue {
    int in_flight = 0;
    std::deque<std::uint64_t> waiting;  // tickets, oldest first
};

// Never destroyed: an abandoned worker may still give back a slot while the process ends.
struct Slots {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t next_ticket = 0;
    std::map<std::string, HostQueue> hosts;
};

Slots& slots() {
    static Slots* const instance = new Slots;
    return *instance;
}

std::string url_part(CURLU* parsed, CURLUPart part, unsigned flags = 0) {
    char* value = nullptr;
    if (curl_url_get(parsed, part, &value, flags) != CURLUE_OK || value == nullptr) {
        return {};
    }
    std::string text(value);
    curl_free(value);
    return text;
}

}  // namespace

std::string host_of(const std::string& url) {
    ensure_curl_ready();
    CURLU* parsed = curl_url();
    if (parsed == nullptr) {
        return {};
    }
    std::string host;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        host = url_part(parsed, CURLUPART_SCHEME) + "://" + url_part(parsed, CURLUPART_HOST) + ":" +
               url_part(parsed, CURLUPART_PORT, CURLU_DEFAULT_PORT);
        std::transform(host.begin(), host.end(), host.begin(),
                       [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    }
    curl_url_cleanup(parsed);
    return host;
}

HostSlot::HostSlot(std::string host, const std::atomic<bool>* cancel) : host_(std::move(host)) {
    Slots& all = slots();
    std::unique_lock lock(all.mutex);
    HostQueue& queue = all.hosts[host_];
    const std::uint64_t ticket = all.next_ticket++;
    queue.waiting.push_back(ticket);
    const auto my_turn = [&] { return queue.waiting.front() == ticket && queue.in_flight < max_requests_per_host; };
    const auto given_up = [&] { return cancel != nullptr && cancel->load(); };
    while (!my_turn() && !given_up()) {
        if (cancel != nullptr) {
            // Nobody signals a cancel flag: it is looked at often enough that a given-up request leaves at once.
            all.changed.wait_for(lock, std::chrono::milliseconds(20));
        } else {
            all.changed.wait(lock);
        }
    }
    queue.waiting.erase(std::find(queue.waiting.begin(), queue.waiting.end(), ticket));
    held_ = !given_up();
    if (held_) {
        ++queue.in_flight;
    }
    all.changed.notify_all();  // the next in line may be free to go, or first in line now
}

HostSlot::~HostSlot() {
    Slots& all = slots();
    std::lock_guard lock(all.mutex);
    // A slot given up while it waited counted nowhere: its host's entry may be gone already.
    const auto found = all.hosts.find(host_);
    if (found == all.hosts.end()) {
        return;
    }
    if (held_) {
        --found->second.in_flight;
    }
    if (found->second.in_flight == 0 && found->second.waiting.empty()) {
        all.hosts.erase(found);
    }
    all.changed.notify_all();
}

}  // namespace lunvek::detail
