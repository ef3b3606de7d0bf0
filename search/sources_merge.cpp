/*
 * Merges three versions of the user's sources: the set as read, the same set with this program's
 * edits, and the file as another writer left it. merge_sources runs merge_list over the indexers,
 * then over the sites; each list matches entries by identity (url, or definition) and uses
 * merge_value for single fields. The result keeps the other writer's order, with entries new only
 * here appended. Any conflict stops the merge and leaves only its description.
 */
#include "search/sources_merge.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace lunvek {

namespace {

// One value three ways: the side that changed it wins, and both changing it alike is no conflict.
template <typename Value>
bool merge_value(const Value& base, const Value& mine, const Value& theirs, Value& out) {
    // Only the other writer changed it (or nobody did), so theirs wins: base false, mine false,
    // theirs true gives true.
    if (mine == base) {
        out = theirs;
        return true;
    }
    // This side changed it, and theirs either kept the base or made the same change: base true,
    // mine false, theirs false gives false.
    if (theirs == base || theirs == mine) {
        out = mine;
        return true;
    }
    return false;
}

std::string_view identity(const TorznabSourceConfig& source) {
    return source.url;
}

std::string_view identity(const SiteSourceConfig& site) {
    return site.definition;
}

std::string described(const TorznabSourceConfig& source) {
    return "the source \"" + source.name + "\"";
}

std::string described(const SiteSourceConfig& site) {
    return "the site \"" + site.definition + "\"";
}

bool merge_fields(const TorznabSourceConfig& base, const TorznabSourceConfig& mine, const TorznabSourceConfig& theirs,
                  TorznabSourceConfig& out) {
    // The url is the identity, so it is equal on all three sides here.
    out.url = theirs.url;
    // Evaluation stops at the first field in conflict, leaving later fields of `out` unset; the
    // caller discards `out` then.
    return merge_value(base.name, mine.name, theirs.name, out.name) &&
           merge_value(base.apikey, mine.apikey, theirs.apikey, out.apikey) &&
           merge_value(base.enabled, mine.enabled, theirs.enabled, out.enabled);
}

bool merge_fields(const SiteSourceConfig& base, const SiteSourceConfig& mine, const SiteSourceConfig& theirs,
                  SiteSourceConfig& out) {
    out.definition = theirs.definition;
    return merge_value(base.enabled, mine.enabled, theirs.enabled, out.enabled);
}

template <typename Config>
const Config* find(const std::vector<Config>& list, std::string_view key) {
    const auto at = std::find_if(list.begin(), list.end(), [key](const Config& c) { return identity(c) == key; });
    return at == list.end() ? nullptr : &*at;
}

// "" when merged into `out`, else the conflict.
template <typename Config>
std::string merge_list(const std::vector<Config>& base, const std::vector<Config>& mine,
                       const std::vector<Config>& theirs, std::vector<Config>& out) {
    // A source listed twice has no one identity to merge by.
    for (const auto* list : {&base, &mine, &theirs}) {
        for (const Config& config : *list) {
            // find returns the first entry with this identity, so any later entry with the same
            // identity is a duplicate.
            if (find(*list, identity(config)) != &config) {
                return described(config) + " is listed twice";
            }
        }
    }
    for (const Config& their : theirs) {
        const Config* was = find(base, identity(their));
        const Config* edited = find(mine, identity(their));
        if (was == nullptr && edited == nullptr) {
            out.push_back(their);  // the other writer's own
        } else if (was == nullptr) {
            if (!(*edited == their)) {
                return described(their) + " was added both to the file and here, differently";
            }
            out.push_back(their);
        } else if (edited == nullptr) {
            // Removed here and left alone in the file, so the removal stands and nothing is
            // pushed.
            if (!(their == *was)) {
                return described(their) + " was changed in the file and removed here";
            }
        } else {
            Config merged;
            if (!merge_fields(*was, *edited, their, merged)) {
                return described(their) + " was changed both in the file and here";
            }
            out.push_back(std::move(merged));
        }
    }
    for (const Config& edited : mine) {
        // Entries the file still holds were handled in the first loop.
        if (find(theirs, identity(edited)) != nullptr) {
            continue;
        }
        const Config* was = find(base, identity(edited));
        if (was == nullptr) {
            out.push_back(edited);
        } else if (!(edited == *was)) {
            return described(edited) + " was removed from the file and changed here";
        }
    }
    return "";
}

}  // namespace

SourcesMerge merge_sources(const Sources& base, const Sources& mine, const Sources& theirs) {
    SourcesMerge merge;
    Sources merged;
    merge_value(base.builtin_enabled, mine.builtin_enabled, theirs.builtin_enabled, merged.builtin_enabled);
    merge.conflict = merge_list(base.torznab, mine.torznab, theirs.torznab, merged.torznab);
    if (merge.conflict.empty()) {
        // Sites are merged only when the indexers merged without conflict, so at most one conflict
        // is reported.
        merge.conflict = merge_list(base.sites, mine.sites, theirs.sites, merged.sites);
    }
    if (merge.conflict.empty()) {
        merge.merged = std::move(merged);
    }
    return merge;
}

}  // namespace lunvek
