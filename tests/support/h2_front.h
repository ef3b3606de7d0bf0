// nghttpx on a free loopback port in front of a lunvek-site for the duration of one test: HTTP/2 over TLS
// (HTTP/1.1 to clients that ask for it), the site behind it spoken to in plain HTTP/1.1. Its access log tells
// which client connection carried each request, so a test can count the connections a client opened.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace lunvek::testing {

// One request as nghttpx logged it.
struct FrontRequest {
    int remote_port = 0;  // the client's port: one per client connection
    std::string alpn;     // the protocol the connection agreed on: "h2", "http/1.1"
    int status = 0;
    std::string path;  // path and query
};

class H2Front {
  public:
    // Starts nghttpx in front of the site on 127.0.0.1:`site_port`, with a certificate for 127.0.0.1 signed by a
    // throwaway CA; fails the test when it does not come up. Requests name the front's port in their Host, so
    // the site must run with --behind-relay.
    explicit H2Front(int site_port);
    // Ends nghttpx and removes its folder (certificates, logs).
    ~H2Front();
    H2Front(const H2Front&) = delete;
    H2Front& operator=(const H2Front&) = delete;

    const std::string& base() const { return base_; }  // "https://127.0.0.1:PORT"; empty when it did not come up
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    const std::string& ca_file() const { return ca_file_; }  // the CA to trust (PEM)

    // Every request nghttpx has passed to the site so far, in the order their answers' headers came back. A
    // request's line is written before its answer goes on to the client.
    std::vector<FrontRequest> requests() const;
    // The client connections that carried those requests (a connection that carried none is not seen).
    int connections() const;

  private:
    void start(int site_port);
    bool wait_until_serving();
    std::string logs() const;

    std::string directory_;  // everything nghttpx writes goes here; it runs in it
    std::string ca_file_;
    std::string base_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace lunvek::testing
