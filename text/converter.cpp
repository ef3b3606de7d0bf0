// ICU-backed conversions. A UConverter must not be shared between threads, so each thread keeps its own
// code page 936 converter; other code pages are rare and get a converter per call.
// Substituted characters go to the developer trace. ICU calls a converter's callback only for input it
// cannot convert, so counting them there costs the good input nothing.
#include "text/converter.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <memory>

#include "text/trace.h"

namespace lunvek::detail {

namespace {

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// The Windows code page 936 table, user-defined areas (private use) and 0x80 <-> U+20AC included.
constexpr const char* cp936_name = "windows-936-2000";

// What the conversion running on this thread substituted so far.
struct Substitutions {
    std::size_t count = 0;
    char first[32] = {};  // the first one, as bytes or a code point
    // U+FFFD written for bad input that a following encoder may substitute in turn: one character, counted once.
    std::size_t replacements_written = 0;
};
thread_local Substitutions substitutions;

void count_to_unicode(const void* context, UConverterToUnicodeArgs* args, const char* bytes, int32_t length,
                      UConverterCallbackReason reason, UErrorCode* error) {
    if (reason <= UCNV_IRREGULAR) {  // not a reset or close
        ++substitutions.replacements_written;
        if (substitutions.count++ == 0) {
            int used = 0;
            for (int32_t i = 0; i < length && used + 4 < static_cast<int>(sizeof substitutions.first); ++i) {
                used += std::snprintf(substitutions.first + used, sizeof substitutions.first - used, "\\x%02X",
                                      static_cast<unsigned char>(bytes[i]));
            }
        }
    }
    UCNV_TO_U_CALLBACK_SUBSTITUTE(context, args, bytes, length, reason, error);
}

void count_from_unicode(const void* context, UConverterFromUnicodeArgs* args, const UChar* units, int32_t length,
                        UChar32 code_point, UConverterCallbackReason reason, UErrorCode* error) {
    if (reason <= UCNV_IRREGULAR && code_point == 0xFFFD && substitutions.replacements_written > 0) {
        --substitutions.replacements_written;
    } else if (reason <= UCNV_IRREGULAR && substitutions.count++ == 0) {
        std::snprintf(substitutions.first, sizeof substitutions.first, "U+%04X", static_cast<unsigned>(code_point));
    }
    UCNV_FROM_U_CALLBACK_SUBSTITUTE(context, args, units, length, code_point, reason, error);
}

// Ends the count of one conversion of `input_size` bytes or units; traces it when something was substituted.
// `counted_elsewhere`: substitutions ICU reported by number only (the UTF-8 routines take no callback).
void report_substitutions(const char* conversion, std::size_t input_size, const char* input_unit,
                          std::size_t counted_elsewhere = 0) {
    const std::size_t count = substitutions.count + counted_elsewhere;
    if (count == 0) {
        return;
    }
    if (trace_enabled()) {
        char message[200];
        const int length = std::snprintf(message, sizeof message, "%s: %zu character(s) substituted in %zu %s",
                                         conversion, count, input_size, input_unit);
        if (substitutions.count != 0 && length > 0 && static_cast<std::size_t>(length) < sizeof message) {
            std::snprintf(message + length, sizeof message - length, "; first: %s", substitutions.first);
        }
        trace(message);
    }
    substitutions = {};
}

// A converter that substitutes as ICU's do by default, counting what it substitutes.
ConverterPtr open_converter(const char* name) {
    UErrorCode error = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(name, &error));
    if (U_FAILURE(error)) {
        return nullptr;
    }
    ucnv_setToUCallBack(converter.get(), count_to_unicode, nullptr, nullptr, nullptr, &error);
    ucnv_setFromUCallBack(converter.get(), count_from_unicode, nullptr, nullptr, nullptr, &error);
    if (U_FAILURE(error)) {
        return nullptr;
    }
    return converter;
}

UConverter* thread_cp936_converter() {
    thread_local ConverterPtr converter = open_converter(cp936_name);
    return converter.get();
}

UConverter* thread_utf8_converter() {
    thread_local ConverterPtr converter = open_converter("UTF-8");
    return converter.get();
}

std::u16string decode_with(UConverter* converter, std::string_view bytes) {
    ucnv_resetToUnicode(converter);
    std::u16string units(bytes.size() + 16, u'\0');
    UChar* target = units.data();
    const char* source = bytes.data();
    const char* const source_end = bytes.data() + bytes.size();
    for (;;) {
        UErrorCode error = U_ZERO_ERROR;
        ucnv_toUnicode(converter, &target, units.data() + units.size(), &source, source_end, nullptr, true, &error);
        if (error != U_BUFFER_OVERFLOW_ERROR) {
            break;
        }
        const std::size_t used = static_cast<std::size_t>(target - units.data());
        units.resize(units.size() * 2);
        target = units.data() + used;
    }
    units.resize(static_cast<std::size_t>(target - units.data()));
    return units;
}

std::string encode_with(UConverter* converter, std::u16string_view units) {
    ucnv_resetFromUnicode(converter);
    std::string bytes(units.size() * 2 + 16, '\0');
    char* target = bytes.data();
    const UChar* source = units.data();
    const UChar* const source_end = units.data() + units.size();
    for (;;) {
        UErrorCode error = U_ZERO_ERROR;
        ucnv_fromUnicode(converter, &target, bytes.data() + bytes.size(), &source, source_end, nullptr, true, &error);
        if (error != U_BUFFER_OVERFLOW_ERROR) {
            break;
        }
        const std::size_t used = static_cast<std::size_t>(target - bytes.data());
        bytes.resize(bytes.size() * 2);
        target = bytes.data() + used;
    }
    bytes.resize(static_cast<std::size_t>(target - bytes.data()));
    return bytes;
}

ConverterPtr open_code_page(int code_page) {
    const std::string number = std::to_string(code_page);
    for (const char* prefix : {"windows-", "ibm-"}) {
        if (ConverterPtr converter = open_converter((prefix + number).c_str())) {
            return converter;
        }
    }
    return nullptr;
}

// "" would open ICU's default converter, which is whatever the process's locale says: never a site's encoding.
ConverterPtr open_named(const std::string& name) {
    return name.empty() ? nullptr : open_converter(name.c_str());
}

}  // namespace

std::u16string decode_cp936(std::string_view bytes) {
    UConverter* converter = thread_cp936_converter();
    if (converter == nullptr) {
        return {};
    }
    std::u16string units = decode_with(converter, bytes);
    report_substitutions("code page 936 to UTF-16", bytes.size(), "bytes");
    return units;
}

std::string encode_cp936(std::u16string_view units) {
    UConverter* converter = thread_cp936_converter();
    if (converter == nullptr) {
        return {};
    }
    std::string bytes = encode_with(converter, units);
    report_substitutions("UTF-16 to code page 936", units.size(), "units");
    return bytes;
}

std::string utf8_to_cp936(std::string_view bytes) {
    UConverter* from = thread_utf8_converter();
    UConverter* to = thread_cp936_converter();
    if (from == nullptr || to == nullptr) {
        return encode_cp936(decode_utf8(bytes));
    }
    // No UTF-8 sequence, nor a substitution for a broken one, takes more bytes in code page 936.
    std::string out(bytes.size() + 16, '\0');
    char* target = out.data();
    const char* source = bytes.data();
    UErrorCode error = U_ZERO_ERROR;
    ucnv_convertEx(to, from, &target, out.data() + out.size(), &source, bytes.data() + bytes.size(), nullptr, nullptr,
                   nullptr, nullptr, true, true, &error);
    if (U_FAILURE(error)) {
        substitutions = {};  // counted again by the slower way
        return encode_cp936(decode_utf8(bytes));
    }
    out.resize(static_cast<std::size_t>(target - out.data()));
    report_substitutions("UTF-8 to code page 936", bytes.size(), "bytes");
    return out;
}

std::u16string decode_utf8(std::string_view bytes) {
    // A UTF-8 sequence never needs more UTF-16 units than it has bytes, substitutions included.
    std::u16string units(bytes.size() + 1, u'\0');
    int32_t length = 0;
    UErrorCode error = U_ZERO_ERROR;
    int32_t substituted = 0;
    u_strFromUTF8WithSub(units.data(), static_cast<int32_t>(units.size()), &length, bytes.data(),
                         static_cast<int32_t>(bytes.size()), 0xFFFD, &substituted, &error);
    if (U_FAILURE(error)) {
        return {};
    }
    units.resize(static_cast<std::size_t>(length));
    report_substitutions("UTF-8 to UTF-16", bytes.size(), "bytes", static_cast<std::size_t>(substituted));
    return units;
}

std::string encode_utf8(std::u16string_view units) {
    // Three bytes per unit covers every unit; a surrogate pair takes four bytes for two units.
    std::string bytes(units.size() * 3 + 1, '\0');
    int32_t length = 0;
    UErrorCode error = U_ZERO_ERROR;
    int32_t substituted = 0;
    u_strToUTF8WithSub(bytes.data(), static_cast<int32_t>(bytes.size()), &length, units.data(),
                       static_cast<int32_t>(units.size()), 0xFFFD, &substituted, &error);
    if (U_FAILURE(error)) {
        return {};
    }
    bytes.resize(static_cast<std::size_t>(length));
    report_substitutions("UTF-16 to UTF-8", units.size(), "units", static_cast<std::size_t>(substituted));
    return bytes;
}

std::optional<std::u16string> decode_code_page(int code_page, std::string_view bytes) {
    ConverterPtr converter = open_code_page(code_page);
    if (!converter) {
        return std::nullopt;
    }
    std::u16string units = decode_with(converter.get(), bytes);
    report_substitutions(("code page " + std::to_string(code_page) + " to UTF-16").c_str(), bytes.size(), "bytes");
    return units;
}

std::optional<std::string> encode_code_page(int code_page, std::u16string_view units) {
    ConverterPtr converter = open_code_page(code_page);
    if (!converter) {
        return std::nullopt;
    }
    std::string bytes = encode_with(converter.get(), units);
    report_substitutions(("UTF-16 to code page " + std::to_string(code_page)).c_str(), units.size(), "units");
    return bytes;
}

std::optional<std::u16string> decode_named(const std::string& name, std::string_view bytes) {
    ConverterPtr converter = open_named(name);
    if (!converter) {
        return std::nullopt;
    }
    std::u16string units = decode_with(converter.get(), bytes);
    report_substitutions((name + " to UTF-16").c_str(), bytes.size(), "bytes");
    return units;
}

std::optional<std::string> encode_named(const std::string& name, std::u16string_view units) {
    ConverterPtr converter = open_named(name);
    if (!converter) {
        return std::nullopt;
    }
    std::string bytes = encode_with(converter.get(), units);
    report_substitutions(("UTF-16 to " + name).c_str(), units.size(), "units");
    return bytes;
}

std::optional<std::string> encode_named_with_references(const std::string& name, std::u16string_view units) {
    ConverterPtr converter = open_named(name);
    if (!converter) {
        return std::nullopt;
    }
    // ICU's own escape writes the reference through the converter, so it is in the encoding's bytes too, and
    // takes a character beyond U+FFFF whole.
    UErrorCode error = U_ZERO_ERROR;
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_ESCAPE, UCNV_ESCAPE_XML_DEC, nullptr, nullptr, &error);
    if (U_FAILURE(error)) {
        return std::nullopt;
    }
    return encode_with(converter.get(), units);
}

}  // namespace lunvek::detail
