// Bencode is parsed into a small tree; the info dictionary's byte span is kept for the hash.
#include "text/torrent_file.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <variant>

#include "text/encoding.h"

namespace lunvek {

namespace {

constexpr int max_depth = 32;
constexpr size_t max_nodes = 1u << 20;  // bounds the tree a hostile file can make us build

struct Value;
using List = std::vector<Value>;
using Dict = std::map<std::string, Value, std::less<>>;

struct Value {
    std::variant<std::int64_t, std::string, std::unique_ptr<List>, std::unique_ptr<Dict>> data;
    size_t begin = 0, end = 0;  // byte span in the source

    [[nodiscard]] const Dict* dict() const {
        auto* p = std::get_if<std::unique_ptr<Dict>>(&data);
        return p ? p->get() : nullptr;
    }
    [[nodiscard]] const List* list() const {
        auto* p = std::get_if<std::unique_ptr<List>>(&data);
        return p ? p->get() : nullptr;
    }
    [[nodiscard]] const std::string* string() const { return std::get_if<std::string>(&data); }
    [[nodiscard]] const std::int64_t* integer() const { return std::get_if<std::int64_t>(&data); }
    [[nodiscard]] const Value* get(std::string_view key) const {
        const Dict* d = dict();
        if (!d) {
            return nullptr;
        }
        auto found = d->find(key);
        return found == d->end() ? nullptr : &found->second;
    }
};

class Reader {
  public:
    explicit Reader(std::string_view data) : data_(data) {}

    bool parse(Value& out, int depth) {
        if (depth > max_depth || pos_ >= data_.size() || ++nodes_ > max_nodes) {
            return false;
        }
        out.begin = pos_;
        const char c = data_[pos_];
        if (c == 'i') {
            ++pos_;
            std::int64_t value = 0;
            if (!read_integer('e', value, true)) {
                return false;
            }
            out.data = value;
        } else if (c >= '0' && c <= '9') {
            std::string text;
            if (!read_string(text)) {
                return false;
            }
            out.data = std::move(text);
        } else if (c == 'l') {
            ++pos_;
            auto list = std::make_unique<List>();
            while (pos_ < data_.size() && data_[pos_] != 'e') {
                list->emplace_back();
                if (!parse(list->back(), depth + 1)) {
                    return false;
                }
            }
            if (pos_ >= data_.size()) {
                return false;
            }
            ++pos_;
            out.data = std::move(list);
        } else if (c == 'd') {
            ++pos_;
            auto dict = std::make_unique<Dict>();
            while (pos_ < data_.size() && data_[pos_] != 'e') {
                std::string key;
                if (!read_string(key)) {
                    return false;
                }
                Value value;
                if (!parse(value, depth + 1)) {
                    return false;
                }
                if (!dict->emplace(std::move(key), std::move(value)).second) {
                    return false;
                }
            }
            if (pos_ >= data_.size()) {
                return false;
            }
            ++pos_;
            out.data = std::move(dict);
        } else {
            return false;
        }
        out.end = pos_;
        return true;
    }

    [[nodiscard]] bool at_end() const { return pos_ == data_.size(); }

  private:
    // Digits up to `terminator`; no leading zeros, no "-0", no overflow.
    bool read_integer(char terminator, std::int64_t& out, bool allow_negative) {
        bool negative = false;
        if (allow_negative && pos_ < data_.size() && data_[pos_] == '-') {
            negative = true;
            ++pos_;
        }
        const size_t start = pos_;
        std::uint64_t value = 0;
        while (pos_ < data_.size() && data_[pos_] >= '0' && data_[pos_] <= '9') {
            if (pos_ - start >= 18) {
                return false;
            }
            value = value * 10 + static_cast<unsigned>(data_[pos_] - '0');
            ++pos_;
        }
        const size_t digits = pos_ - start;
        if (digits == 0 || pos_ >= data_.size() || data_[pos_] != terminator) {
            return false;
        }
        if (digits > 1 && data_[start] == '0') {
            return false;
        }
        if (negative && value == 0) {
            return false;
        }
        ++pos_;
        out = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
        return true;
    }

    bool read_string(std::string& out) {
        std::int64_t length = 0;
        if (pos_ >= data_.size() || data_[pos_] < '0' || data_[pos_] > '9') {
            return false;
        }
        if (!read_integer(':', length, false)) {
            return false;
        }
        if (static_cast<std::uint64_t>(length) > data_.size() - pos_) {
            return false;
        }
        out.assign(data_.substr(pos_, static_cast<size_t>(length)));
        pos_ += static_cast<size_t>(length);
        return true;
    }

    std::string_view data_;
    size_t pos_ = 0;
    size_t nodes_ = 0;
};

std::string digest_hex(std::string_view bytes, const EVP_MD* kind, unsigned int size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, kind, nullptr) != 1 || length != size) {
        return {};
    }
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

// Length of the well-formed UTF-8 sequence at text[i], or 0 when it is malformed.
int utf8_length_at(std::string_view text, size_t i) {
    char32_t ignored = 0;
    return utf8_sequence_at(text, i, ignored);
}

bool is_utf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const int length = utf8_length_at(text, i);
        if (length == 0) {
            return false;
        }
        i += static_cast<size_t>(length);
    }
    return true;
}

// Well-formed UTF-8 with every malformed byte as U+FFFD and zero bytes dropped: names from foreign files.
std::string utf8_sanitized(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const int length = utf8_length_at(text, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (text[i] != '\0') {
            out.append(text.substr(i, static_cast<size_t>(length)));
        }
        i += static_cast<size_t>(length);
    }
    return out;
}

bool add_length(std::uint64_t& total, const Value* length) {
    if (!length || !length->integer() || *length->integer() < 0) {
        return false;
    }
    const auto add = static_cast<std::uint64_t>(*length->integer());
    if (total > UINT64_MAX - add) {
        return false;
    }
    total += add;
    return true;
}

void add_tracker(std::vector<std::string>& trackers, const Value* address) {
    if (address == nullptr || address->string() == nullptr || address->string()->empty()) {
        return;
    }
    const std::string tracker = utf8_sanitized(*address->string());
    if (!tracker.empty() && std::find(trackers.begin(), trackers.end(), tracker) == trackers.end()) {
        trackers.push_back(tracker);
    }
}

// A version 2 file tree: path components down to {"": {"length": N, ...}} for each file. False for anything
// else, and for a tree without a file.
bool read_file_tree(const Value& tree, std::uint64_t& size, int& files) {
    const Dict* entries = tree.dict();
    if (entries == nullptr || entries->empty()) {
        return false;
    }
    for (const auto& [key, node] : *entries) {
        if (key.empty()) {
            if (!add_length(size, node.get("length"))) {
                return false;
            }
            ++files;  // bounded by the reader's node count
        } else if (!read_file_tree(node, size, files)) {
            return false;
        }
    }
    return true;
}

// Trackers are a hint, never a reason to refuse a torrent: entries of the wrong type are passed over.
std::vector<std::string> read_trackers(const Value& root) {
    std::vector<std::string> trackers;
    add_tracker(trackers, root.get("announce"));
    const Value* tiers = root.get("announce-list");
    if (tiers == nullptr || tiers->list() == nullptr) {
        return trackers;
    }
    for (const Value& tier : *tiers->list()) {
        if (tier.list() == nullptr) {
            continue;
        }
        for (const Value& address : *tier.list()) {
            add_tracker(trackers, &address);
        }
    }
    return trackers;
}

// name.utf-8 when it is well-formed UTF-8, else name; nothing when that is missing, not text or empty.
const std::string* torrent_name(const Value& info) {
    const Value* name = info.get("name.utf-8");
    if (!name || !name->string() || !is_utf8(*name->string())) {
        name = info.get("name");
    }
    if (!name || !name->string() || name->string()->empty()) {
        return nullptr;
    }
    return name->string();
}

// The hash of each version the torrent is, over the info dictionary's bytes; false when a digest fails.
bool add_info_hashes(std::string_view info_bytes, bool v1, bool v2, TorrentFile& torrent) {
    if (v1) {
        torrent.info_hash = digest_hex(info_bytes, EVP_sha1(), 20);
        if (torrent.info_hash.empty()) {
            return false;
        }
    }
    if (v2) {
        torrent.info_hash_v2 = digest_hex(info_bytes, EVP_sha256(), 32);
        if (torrent.info_hash_v2.empty()) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<TorrentFile> read_torrent_file(std::string_view data) {
    Reader reader(data);
    Value root;
    if (!reader.parse(root, 0) || !reader.at_end() || !root.dict()) {
        return std::nullopt;
    }
    const Value* info = root.get("info");
    if (!info || !info->dict()) {
        return std::nullopt;
    }

    TorrentFile torrent;
    const std::string* name = torrent_name(*info);
    if (name == nullptr) {
        return std::nullopt;
    }
    torrent.name = utf8_sanitized(*name);

    // A version 2 torrent describes its files in a tree; a hybrid has the version 1 fields as well, and those
    // give its size and files as they did before it had a tree.
    const Value* version = info->get("meta version");
    const Value* tree = info->get("file tree");
    std::uint64_t tree_size = 0;
    int tree_files = 0;
    const bool v2 = version != nullptr && version->integer() != nullptr && *version->integer() == 2 &&
                    tree != nullptr && read_file_tree(*tree, tree_size, tree_files);
    const bool v1 = info->get("files") != nullptr || info->get("length") != nullptr;
    if (const Value* files = info->get("files")) {
        if (!files->list() || files->list()->empty()) {
            return std::nullopt;
        }
        for (const Value& file : *files->list()) {
            if (!add_length(torrent.size, file.get("length"))) {
                return std::nullopt;
            }
        }
        torrent.files = static_cast<int>(files->list()->size());  // bounded by the reader's node count
    } else if (v1 || !v2) {
        if (!add_length(torrent.size, info->get("length"))) {
            return std::nullopt;
        }
        torrent.files = 1;
    } else {
        torrent.size = tree_size;
        torrent.files = tree_files;
    }

    if (const Value* created = root.get("creation date"); created && created->integer()) {
        torrent.created = static_cast<std::time_t>(*created->integer());
    }
    torrent.trackers = read_trackers(root);
    if (!add_info_hashes(data.substr(info->begin, info->end - info->begin), v1, v2, torrent)) {
        return std::nullopt;
    }
    return torrent;
}

std::string torrent_magnet(const TorrentFile& torrent) {
    std::string magnet = "magnet:?";
    if (!torrent.info_hash.empty()) {
        magnet += "xt=urn:btih:" + torrent.info_hash + "&";
    }
    if (!torrent.info_hash_v2.empty()) {
        magnet += "xt=urn:btmh:1220" + torrent.info_hash_v2 + "&";  // multihash: SHA-256, 32 bytes
    }
    magnet += "dn=" + url_encode(torrent.name, true);
    for (const std::string& tracker : torrent.trackers) {
        magnet += "&tr=" + url_encode(tracker, true);
    }
    return magnet;
}

}  // namespace lunvek
