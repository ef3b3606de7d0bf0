// A throwaway CA and a server certificate for 127.0.0.1 signed by it, made with the openssl command, for the
// tests that serve TLS on loopback.
#pragma once

#include <string>

namespace lunvek::testing {

// Writes ca.pem (the CA a client trusts), server.pem and server.key (EC P-256, unencrypted) into `directory`,
// valid for two days. False when openssl failed.
[[nodiscard]] bool make_test_certificates(const std::string& directory);

}  // namespace lunvek::testing
