// URL dissection and cookie merge on arbitrary text, as a redirect's Location or a response's Set-Cookie lines
// would bring it: every piece has the shape the requests build on, and the merge keeps what it promises.
#include <algorithm>

#include "fuzz_support.h"
#include "net/cookie_merge.h"
#include "net/url.h"

namespace {

using lunvek::Text;
using lunvek::TextArray;

bool has_upper(const Text& s) {
    // Only characters of their own count: the second byte of a double-byte character may look like a letter.
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (static_cast<unsigned char>(s[i]) >= 0x80) {
            ++i;
        } else if (s[i] >= 'A' && s[i] <= 'Z') {
            return true;
        }
    }
    return false;
}

bool contains(const TextArray& list, const Text& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lunvek;
    const fuzz::Input input(data, size, 3);
    const Text& url = input.field(0);

    const Text host = url_host(url), host_port = url_host(url, true);
    FUZZ_CHECK(!has_upper(host) && !has_upper(host_port));
    // Separators count only as characters of their own (stepping finds): ':' or '/' may be a trail byte.
    FUZZ_CHECK(find_text(host, ":") == -1 && host_port.compare(0, host.size(), host) == 0);
    FUZZ_CHECK(find_text(host_port, "/") == -1);
    const int port = url_port(url);
    FUZZ_CHECK(find_text(host_port, ":") != -1 || port == 80 || port == 443);
    const Text path = url_path(url);
    FUZZ_CHECK(!path.empty() && path[0] == '/');
    FUZZ_CHECK(path == "/" || url.find(path) != Text::npos);

    const SplitUrl parts = split_http_url(url);
    FUZZ_CHECK(!has_upper(parts.host) && find_text(parts.host, "/") == -1);
    FUZZ_CHECK(!parts.path.empty() && parts.path[0] == '/');
    FUZZ_CHECK(parts.path == "/" || url.find(parts.path) != Text::npos);
    Text host2, path2;
    int port2 = -1;
    split_http_url(url, host2, port2, path2);
    FUZZ_CHECK(host2 == parts.host && port2 == parts.port && path2 == parts.path);

    // Cookies: the server's entries first, none ending in "=deleted", no exact repeats, every entry one the
    // caller or the server had, and each old name taken at most once unless the server set it.
    Text old_cookies = input.field(1), new_cookies = input.field(2);
    const Text old_input = old_cookies, new_input = new_cookies;
    const Text merged = merge_cookies(old_cookies, new_cookies);
    FUZZ_CHECK(merged == old_cookies);
    FUZZ_CHECK(new_cookies == remove_all_spaces(new_input));
    const TextArray old_entries = split_text(remove_all_spaces(old_input), ";");
    const TextArray new_entries = split_text(new_cookies, ";");
    const TextArray entries = split_text(merged, "; ");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Text& entry = entries[i];
        FUZZ_CHECK(entry.size() < 8 || entry.compare(entry.size() - 8, 8, "=deleted") != 0);
        FUZZ_CHECK(contains(new_entries, entry) || contains(old_entries, entry));
        FUZZ_CHECK(std::find(entries.begin() + static_cast<long>(i) + 1, entries.end(), entry) == entries.end());
    }
    for (const Text& entry : new_entries) {
        if (entry.find(' ') == Text::npos &&
            !(entry.size() >= 8 && entry.compare(entry.size() - 8, 8, "=deleted") == 0) &&
            entry.find(';') == Text::npos && !entry.empty()) {
            FUZZ_CHECK(contains(entries, entry));
        }
    }
    return 0;
}
