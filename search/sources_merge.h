// Saving sources over a file that another writer (a text editor, another window) changed since it was read:
// the edits are applied to the file as it is now, source by source, or not at all.
#pragma once

#include <optional>
#include <string>

#include "search/sources.h"

namespace lunvek {

struct SourcesMerge {
    std::optional<Sources> merged;  // none when the two writers' changes cannot both be kept
    std::string conflict;           // UTF-8, why not, when there is no merge: "the source \"x\" ..."
};

// A three-way merge: `base` was read, `mine` is it edited, `theirs` is the file as the other writer left it.
// A [[torznab]] source is the same source by its url, a [[site]] by its definition. Each source (and the
// built-in flag) takes the side that changed it, field by field; a source one side removed and the other
// changed, or that both changed differently, is a conflict. The order is that of `theirs`, with the sources
// `mine` added at the end.
SourcesMerge merge_sources(const Sources& base, const Sources& mine, const Sources& theirs);

}  // namespace lunvek
