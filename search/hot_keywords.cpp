#include "search/hot_keywords.h"

#include "text/extract.h"

namespace lunvek {

TextArray hot_keywords_of(const Text& page) {
    TextArray keywords;
    all_texts_between(page, "/search?keyword=", "\">", keywords);
    return keywords;
}

}  // namespace lunvek
