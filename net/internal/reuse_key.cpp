/*
 * Builds a reuse key, taking its CA file from trusted_ca_file() when called rather than from the
 * caller.
 */
#include "net/internal/reuse_key.h"

#include <utility>

#include "net/internal/transfer.h"

namespace lunvek::detail {

ReuseKey make_reuse_key(RequestKind kind, std::string proxy, std::string user_name, std::string password) {
    return ReuseKey{kind, std::move(proxy), trusted_ca_file(), std::move(user_name), std::move(password)};
}

}  // namespace lunvek::detail
