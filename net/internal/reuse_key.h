// What decides whether a request may take over the idle libcurl handle an earlier request left, and with it
// that handle's kept-alive connections. libcurl itself matches host, port and scheme.
#pragma once

#include <compare>
#include <string>

namespace lunvek::detail {

// The request kinds differ in cookie handling and wire profile, so their handles never mix.
enum class RequestKind {
    cookie_store,  // http_request on the shared cookie store
    own_cookies,   // http_request with the caller's own cookie line
    timed,         // a timed request, with a private cookie jar per transfer
};

// Requests share a handle only when every field is equal.
// A key is never written to a trace or a log, and nothing turns it into text: it holds a password.
struct ReuseKey {
    RequestKind kind = RequestKind::cookie_store;
    std::string proxy;  // "" goes direct
    // A connection verified against one CA file is never lent to a request that trusts another.
    std::string ca_file;
    // The credentials themselves, not a digest that could collide: a server or proxy may tie an
    // authentication to the connection it arrived on, so a handle that carried one user's credentials must
    // never serve another user's request, nor one without credentials.
    std::string user_name;
    std::string password;

    friend auto operator<=>(const ReuseKey&, const ReuseKey&) = default;
};

// The one place a key is made. It reads the trusted CA file once; the transfer given the key trusts that file.
[[nodiscard]] ReuseKey make_reuse_key(RequestKind kind, std::string proxy, std::string user_name = {},
                                      std::string password = {});

}  // namespace lunvek::detail
