// At most four requests in flight to one host for the whole process, as browsers keep to six, so a search that
// asks pages ahead, and two searches at once, never crowd a site.
#pragma once

#include <atomic>
#include <string>

namespace lunvek::detail {

inline constexpr int max_requests_per_host = 4;

// "scheme://host:port" of an address, the unit the cap counts by; "" for an address curl cannot read (such a
// request counts under "", which is harmless: it fails at once).
[[nodiscard]] std::string host_of(const std::string& url);

// One of a host's slots, held from construction to destruction. Requests wait their turn in the order they
// asked, so pages asked ahead are served in page order. A request whose `cancel` is set while it waits gives
// up and holds nothing.
class HostSlot {
  public:
    HostSlot(std::string host, const std::atomic<bool>* cancel);
    ~HostSlot();
    HostSlot(const HostSlot&) = delete;
    HostSlot& operator=(const HostSlot&) = delete;

    [[nodiscard]] bool held() const { return held_; }

  private:
    std::string host_;
    bool held_ = false;
};

}  // namespace lunvek::detail
