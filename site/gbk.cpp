// GBK on ICU. A UConverter must not be shared between threads and the server answers on many, so each call
// opens its own: ICU keeps the table loaded, opening costs little beside rendering a page.
#include "site/gbk.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <memory>
#include <string>

#include "site/keyword.h"
#include "text/encoding.h"

namespace lunvek::site {

namespace {

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

ConverterPtr open_gbk() {
    UErrorCode error = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(gbk_converter_name, &error));
    return U_SUCCESS(error) ? std::move(converter) : nullptr;
}

// ICU's own escape callback drops an unassigned default-ignorable code point (U+200B, U+FEFF, the tags of plane
// 14 ...) without a word, and a text of only such characters would become an empty page. This one writes every
// character GBK lacks as a decimal reference, those included.
void escape_as_reference(const void* /*context*/, UConverterFromUnicodeArgs* args, const UChar* /*units*/,
                         int32_t /*length*/, UChar32 code_point, UConverterCallbackReason reason, UErrorCode* error) {
    if (reason > UCNV_IRREGULAR) {
        return;  // resetting, closing or cloning the converter: nothing to write
    }
    const std::string reference = "&#" + std::to_string(code_point) + ";";
    *error = U_ZERO_ERROR;
    ucnv_cbFromUWriteBytes(args, reference.data(), static_cast<int32_t>(reference.size()), 0, error);
}

}  // namespace

std::optional<std::string> percent_decode_gbk(std::string_view raw) {
    const std::optional<std::string> bytes = percent_decode_bytes(raw);
    // No GBK sequence holds a zero byte, so this finds every U+0000 the keyword would decode to.
    if (!bytes || bytes->find('\0') != std::string::npos) {
        return std::nullopt;
    }
    const ConverterPtr converter = open_gbk();
    if (!converter) {
        return std::nullopt;
    }
    // Stopping at the first bad sequence instead of substituting keeps a mangled keyword from matching.
    UErrorCode error = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    std::u16string units(bytes->size() + 1, u'\0');  // one unit at most for every byte
    const int32_t length = ucnv_toUChars(converter.get(), units.data(), static_cast<int32_t>(units.size()),
                                         bytes->data(), static_cast<int32_t>(bytes->size()), &error);
    if (U_FAILURE(error)) {
        return std::nullopt;
    }
    units.resize(static_cast<size_t>(length));
    return lunvek::utf16_to_utf8(units);
}

std::string utf8_to_gbk_html(std::string_view utf8) {
    // Ill-formed input is U+FFFD by now, as the UTF-8 pages show it.
    const std::u16string units = utf8_to_utf16(utf8_sanitize(utf8));
    UErrorCode error = U_ZERO_ERROR;
    const ConverterPtr converter = open_gbk();
    if (!converter) {
        return {};
    }
    ucnv_setFromUCallBack(converter.get(), escape_as_reference, nullptr, nullptr, nullptr, &error);
    // A reference takes at most eight bytes a unit: "&#65535;" for one, "&#1114111;" for a surrogate pair.
    std::string out(units.size() * 8 + 1, '\0');
    const int32_t written = ucnv_fromUChars(converter.get(), out.data(), static_cast<int32_t>(out.size()), units.data(),
                                            static_cast<int32_t>(units.size()), &error);
    if (U_FAILURE(error)) {
        return {};
    }
    out.resize(static_cast<size_t>(written));
    return out;
}

}  // namespace lunvek::site
