// The process-wide cookie store: one libcurl share of cookie data, guarded by one mutex per kind of shared
// data. Created once and never destroyed, so a worker still running at process end finds it intact.
// The same shares carry the DNS cache and, where libcurl can share them safely, the TLS sessions, so a new
// connection to a known host skips the lookup and resumes the session instead of a full handshake.
#include "net/cookie_store.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include "net/internal/transfer.h"

namespace lunvek {

namespace {

struct SharedStore {
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    CURLSH* share = nullptr;            // cookies, DNS, TLS sessions
    CURLSH* without_cookies = nullptr;  // DNS and TLS sessions, for requests that carry their own cookies
};

void lock_shared(CURL*, curl_lock_data data, curl_lock_access, void* store) {
    static_cast<SharedStore*>(store)->locks[data].lock();
}

void unlock_shared(CURL*, curl_lock_data data, void* store) {
    static_cast<SharedStore*>(store)->locks[data].unlock();
}

// Before 8.10.0, libcurl with OpenSSL hands one SSL_SESSION from a share to handshakes running at once on
// several threads, which may then use and free it together. Older versions share no TLS sessions: each
// pooled handle still resumes from its own cache, so a kept handle's new connection stays cheap.
bool shares_tls_sessions_safely() {
    const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
    return version != nullptr && version->version_num >= 0x080A00;
}

SharedStore& shared_store() {
    static SharedStore* const store = [] {
        detail::ensure_curl_ready();
        auto* created = new SharedStore;  // never deleted, see above
        // One set of locks serves both shares: a lock is held only for a short copy in or out.
        const auto make_share = [created](bool cookies) {
            CURLSH* share = curl_share_init();
            if (share != nullptr) {
                curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lock_shared);
                curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlock_shared);
                curl_share_setopt(share, CURLSHOPT_USERDATA, created);
                curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
                if (shares_tls_sessions_safely()) {
                    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
                }
                if (cookies) {
                    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
                }
            }
            return share;
        };
        created->share = make_share(true);
        created->without_cookies = make_share(false);
        return created;
    }();
    return *store;
}

// The cookie-file form cannot carry tabs or line ends inside a field.
std::string field(const Text& text) {
    std::string out;
    for (const char c : text) {
        if (c != '\t' && c != '\r' && c != '\n') {
            out += c;
        }
    }
    return out;
}

struct CookieLine {
    Text value;
    Text path = "/";
    long long expires = 0;  // 0: for the session
    bool secure = false;
};

CookieLine parse_cookie_data(const Text& data) {
    CookieLine cookie;
    const TextArray parts = split_text(data, ";");
    if (parts.empty()) {
        return cookie;
    }
    cookie.value = trim_both_ends(parts[0]);
    bool have_max_age = false;
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const Text attribute = trim_both_ends(parts[i]);
        const int equals = find_text(attribute, "=");
        const Text key = to_lower(trim_both_ends(equals == -1 ? attribute : text_left(attribute, equals - 1)));
        const Text value =
            equals == -1 ? Text{} : trim_both_ends(text_right(attribute, text_length(attribute) - equals));
        if (key == "path" && text_left(value, 1) == "/") {
            cookie.path = value;
        } else if (key == "max-age") {
            // A max-age of 0 or less deletes the cookie; it wins over expires.
            const long long seconds = to_int(value);
            cookie.expires = seconds <= 0 ? 1 : static_cast<long long>(std::time(nullptr)) + seconds;
            have_max_age = true;
        } else if (key == "expires" && !have_max_age) {
            const time_t when = curl_getdate(value.c_str(), nullptr);
            if (when > 0) {
                cookie.expires = when;
            } else if (when == 0) {
                cookie.expires = 1;
            }
        } else if (key == "secure") {
            cookie.secure = true;
        }
    }
    return cookie;
}

}  // namespace

void detail::attach_shared_caches(CURL* handle) {
    SharedStore& store = shared_store();
    if (store.without_cookies != nullptr) {
        curl_easy_setopt(handle, CURLOPT_SHARE, store.without_cookies);
    }
}

void detail::attach_cookie_store(CURL* handle) {
    SharedStore& store = shared_store();
    if (store.share == nullptr) {
        return;
    }
    curl_easy_setopt(handle, CURLOPT_SHARE, store.share);
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");  // switches the cookie engine on, reads no file
}

namespace {

// One line of libcurl's cookie-file form, taken apart by bytes: names and values may hold any byte but a tab.
struct CookieFields {
    std::string key;  // domain (lower case, without the HttpOnly mark), path and name: what a newer line replaces
    long long expires = 0;
    bool ok = false;
};

std::vector<std::string> tab_fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

CookieFields cookie_fields(const std::string& line) {
    constexpr std::string_view http_only = "#HttpOnly_";
    const std::vector<std::string> fields = tab_fields(line);
    CookieFields cookie;
    if (fields.size() < 6) {
        return cookie;  // not a cookie line: nothing to compare it by
    }
    std::string domain = fields[0];
    if (domain.compare(0, http_only.size(), http_only) == 0) {
        domain.erase(0, http_only.size());
    }
    std::transform(domain.begin(), domain.end(), domain.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    cookie.key = domain + '\t' + fields[2] + '\t' + fields[5];
    cookie.expires = std::strtoll(fields[4].c_str(), nullptr, 10);
    cookie.ok = true;
    return cookie;
}

// Every cookie of the handle's jar, one line each in the cookie-file form.
std::vector<std::string> cookie_lines(CURL* handle) {
    std::vector<std::string> lines;
    curl_slist* list = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
        for (curl_slist* item = list; item != nullptr; item = item->next) {
            lines.emplace_back(item->data);
        }
    }
    curl_slist_free_all(list);
    return lines;
}

// The jar's cookies; expired entries the engine has not yet dropped count as gone.
std::vector<std::string> live_cookie_lines(CURL* handle) {
    std::vector<std::string> lines = cookie_lines(handle);
    const long long now = static_cast<long long>(std::time(nullptr));
    std::erase_if(lines, [now](const std::string& line) {
        const CookieFields cookie = cookie_fields(line);
        return !cookie.ok || (cookie.expires != 0 && cookie.expires <= now);
    });
    return lines;
}

// A handle on the store, for reading or writing it; null when libcurl has none to give.
CURL* store_handle() {
    detail::ensure_curl_ready();
    CURL* handle = curl_easy_init();
    if (handle != nullptr) {
        detail::attach_cookie_store(handle);
    }
    return handle;
}

}  // namespace

void store_cookie(const Text& host, const Text& name, const Text& data) {
    const std::string clean_name = field(trim_both_ends(name));
    if (clean_name.empty() || host.empty()) {
        return;
    }
    const CookieLine cookie = parse_cookie_data(data);
    const std::string line = field(host) + "\tFALSE\t" + field(cookie.path) + "\t" +
                             (cookie.secure ? "TRUE" : "FALSE") + "\t" + std::to_string(cookie.expires) + "\t" +
                             clean_name + "\t" + field(cookie.value);
    CURL* handle = store_handle();
    if (handle == nullptr) {
        return;
    }
    curl_easy_setopt(handle, CURLOPT_COOKIELIST, line.c_str());
    curl_easy_cleanup(handle);
}

std::vector<std::string> detail::use_private_cookie_jar(CURL* handle) {
    // Off the cookie store first: emptying a jar that is the store's would wipe the store. A pooled handle
    // keeps the jar of its last transfer through a reset, so it is emptied before it is seeded.
    curl_easy_setopt(handle, CURLOPT_SHARE, nullptr);
    attach_shared_caches(handle);
    curl_easy_setopt(handle, CURLOPT_COOKIELIST, "ALL");
    curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "");  // switches the engine on, reads no file
    std::vector<std::string> seeded;
    if (CURL* store = store_handle()) {
        seeded = live_cookie_lines(store);
        curl_easy_cleanup(store);
    }
    for (const std::string& line : seeded) {
        curl_easy_setopt(handle, CURLOPT_COOKIELIST, line.c_str());
    }
    return seeded;
}

void detail::write_back_cookies(CURL* handle, const std::vector<std::string>& seeded) {
    const std::vector<std::string> after = live_cookie_lines(handle);
    std::vector<std::string> changes;
    for (const std::string& line : after) {
        if (std::find(seeded.begin(), seeded.end(), line) == seeded.end()) {
            changes.push_back(line);  // added or changed by this transfer, under the domain the engine chose
        }
    }
    // A seeded cookie the transfer deleted or let expire: an expired line replaces the store's entry and goes
    // with it. Cookies the transfer left alone are not written, so what other requests stored meanwhile stays.
    std::set<std::string> kept;
    for (const std::string& line : after) {
        kept.insert(cookie_fields(line).key);
    }
    for (const std::string& line : seeded) {
        if (kept.count(cookie_fields(line).key) == 0) {
            const std::vector<std::string> fields = tab_fields(line);
            std::string expired;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                expired.append(i == 0 ? "" : "\t").append(i == 4 ? std::string_view("1") : std::string_view(fields[i]));
            }
            changes.push_back(expired);
        }
    }
    if (changes.empty()) {
        return;
    }
    CURL* store = store_handle();
    if (store == nullptr) {
        return;
    }
    for (const std::string& line : changes) {
        curl_easy_setopt(store, CURLOPT_COOKIELIST, line.c_str());
    }
    curl_easy_cleanup(store);
}

TextArray stored_cookies() {
    TextArray out;
    if (CURL* handle = store_handle()) {
        out = cookie_lines(handle);
        curl_easy_cleanup(handle);
    }
    return out;
}

}  // namespace lunvek
