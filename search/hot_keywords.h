// The popular searches of the search site's home page.
#pragma once

#include "text/text.h"

namespace lunvek {

// The keywords of a home page (code page 936), in page order.
TextArray hot_keywords_of(const Text& page);

}  // namespace lunvek
