// Internal: libcurl is not linked but loaded at the first call of any of its functions, so the program starts
// without the dynamic loader mapping libcurl and the two dozen libraries only it needs before the window shows.
// net/curl_library.cpp defines every libcurl function the layer calls, under libcurl's own names and
// signatures, and hands each call on to the loaded library: the call sites read as plain libcurl. Without
// libcurl each call fails the way the function reports failure, and the developer trace says once why. A
// libcurl function the layer starts to call fails the link until it is listed and defined there too.
// Not part of the layer's interface.
#pragma once

namespace lunvek::detail {

// `name` looked up in libcurl and the libraries it brought in (its TLS library among them), loading libcurl
// first if this is its first use; nullptr when libcurl cannot be loaded or none of them has the symbol.
[[nodiscard]] void* libcurl_symbol(const char* name);

}  // namespace lunvek::detail
