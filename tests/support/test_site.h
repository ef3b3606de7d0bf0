// A real lunvek-site process on a free loopback port, for the duration of one test.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace lunvek::testing {

class TestSite {
  public:
    // Starts lunvek-site --port 0 with `flags`; fails the test when it does not come up.
    explicit TestSite(const std::vector<std::string>& flags = {});
    ~TestSite();
    TestSite(const TestSite&) = delete;
    TestSite& operator=(const TestSite&) = delete;

    const std::string& base() const { return base_; }  // "http://127.0.0.1:PORT"
    int port() const { return port_; }

  private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string base_;
};

// A loopback address where nothing listens: every request to it fails.
std::string dead_base();

// A catalogue file for the site, one entry a line: name, date, size, file count and info hash, tab-separated.
// Returns its path (in the test's temporary folder).
std::string write_catalogue(const std::string& file_name, const std::vector<std::string>& lines);

// A keyword as the search address carries it (and the site's request log shows it): every byte percent-encoded.
std::string percent_encoded(const std::string& keyword);

// A distinct 40-digit info hash for catalogue entry `n`.
std::string hash_of(int n);

}  // namespace lunvek::testing
