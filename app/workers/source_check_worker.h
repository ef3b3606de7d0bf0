// Trying a Torznab source out from the Sources dialog: its capabilities, then a search of one word, on a
// worker thread; the dialog gets one line of text back.
#pragma once

#include <memory>

#include "app/context/app_context.h"
#include "app/display/utf8.h"
#include "search/torznab_source.h"

namespace lunvek {

// The word searched: short, common, and harmless to send to any indexer.
inline constexpr char source_check_keyword[] = "test";

// Any thread: starts the check; its text reaches the dialog's show_check_result with `check_id`, or is
// dropped when the dialog is gone. The check ends within the source's timeout, and at once when the
// context's dispatcher closes. False when no thread could be started.
[[nodiscard]] bool start_source_check(std::shared_ptr<AppContext> context, TorznabIndexer source, int check_id);

// The line shown for a check: the count and the first title, or which request failed, its word and the
// indexer's own description.
Utf8 source_check_text(const TorznabCheck& check);

}  // namespace lunvek
