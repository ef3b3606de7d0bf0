// libcurl loaded on first use. Each libcurl function the layer calls is defined here with the header's own
// name and signature (the compiler rejects a definition that differs from <curl/curl.h>) and calls the
// loaded library's function of that name.
//
// The definitions are hidden: they never enter the dynamic symbol table, so libcurl's calls to its own
// public functions, and a program or test that links libcurl itself, can never be bound to them. Inside the
// binary that links this layer they are what the layer's calls reach. libcurl is opened with RTLD_LOCAL:
// nothing else in the process starts resolving symbols against it or its dependencies.
#include "net/curl_library.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <ctime>
#include <string>
#include <string_view>

#include "text/trace.h"

// CMake reads the name from the libcurl it found; a build without it asks for the name libcurl has carried
// since version 7.16 on every ELF system.
#ifndef LUNVEK_LIBCURL_SONAME
#define LUNVEK_LIBCURL_SONAME "libcurl.so.4"
#endif

namespace lunvek::detail {
namespace {

// Every libcurl function the layer calls. One list makes both the table's fields and their look-up, so a
// field can never be filled from another function's name.
#define LUNVEK_CURL_FUNCTIONS(X) \
    X(curl_global_init)          \
    X(curl_version_info)         \
    X(curl_getdate)              \
    X(curl_free)                 \
    X(curl_slist_append)         \
    X(curl_slist_free_all)       \
    X(curl_easy_init)            \
    X(curl_easy_setopt)          \
    X(curl_easy_perform)         \
    X(curl_easy_getinfo)         \
    X(curl_easy_cleanup)         \
    X(curl_easy_strerror)        \
    X(curl_multi_init)           \
    X(curl_multi_setopt)         \
    X(curl_multi_add_handle)     \
    X(curl_multi_remove_handle)  \
    X(curl_multi_perform)        \
    X(curl_multi_poll)           \
    X(curl_multi_wakeup)         \
    X(curl_multi_info_read)      \
    X(curl_multi_cleanup)        \
    X(curl_share_init)           \
    X(curl_share_setopt)         \
    X(curl_url)                  \
    X(curl_url_set)              \
    X(curl_url_get)              \
    X(curl_url_cleanup)          \
    X(curl_url_strerror)

struct CurlFunctions {
#define LUNVEK_CURL_FIELD(name) decltype(&::name) name = nullptr;  // NOLINT(bugprone-macro-parentheses): a field name
    LUNVEK_CURL_FUNCTIONS(LUNVEK_CURL_FIELD)
#undef LUNVEK_CURL_FIELD
};

struct CurlLibrary {
    void* handle = nullptr;
    CurlFunctions functions;
    std::string problem;  // why libcurl or some of its functions are missing; "" when nothing is
};

// The loader's words for the first function missing, the names of any others after them.
template <typename Function>
void look_up(void* handle, const char* name, Function& field, std::string& problem) {
    ::dlerror();
    field = reinterpret_cast<Function>(::dlsym(handle, name));
    if (field != nullptr) {
        return;
    }
    const char* why = ::dlerror();
    constexpr std::string_view more = "; also missing: ";
    if (problem.empty()) {
        problem = why != nullptr ? why : std::string("no ") + name;
    } else {
        problem += problem.find(more) == std::string::npos ? more : ", ";
        problem += name;
    }
}

CurlLibrary* load() {
    auto* library = new CurlLibrary;  // never deleted: a worker abandoned at exit may still call through it
    ::dlerror();
    library->handle = ::dlopen(LUNVEK_LIBCURL_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library->handle == nullptr) {
        const char* why = ::dlerror();
        library->problem = why != nullptr ? why : "cannot open " LUNVEK_LIBCURL_SONAME;
        return library;
    }
#define LUNVEK_CURL_LOOK_UP(name) look_up(library->handle, #name, library->functions.name, library->problem);
    LUNVEK_CURL_FUNCTIONS(LUNVEK_CURL_LOOK_UP)
#undef LUNVEK_CURL_LOOK_UP
    return library;
}

// Loaded by the first caller on whichever thread; the others wait for it. Never changed afterwards.
const CurlLibrary& library() {
    static const CurlLibrary* const loaded = load();
    return *loaded;
}

std::atomic<bool> problem_told{false};

// The function in `field`, or nullptr after telling the trace, once per process, why libcurl is not there.
template <typename Function>
Function found(Function CurlFunctions::*field) {
    const CurlLibrary& loaded = library();
    const Function function = loaded.functions.*field;
    if (function == nullptr && trace_enabled() && !problem_told.exchange(true)) {
        trace("libcurl is missing or incomplete, calls to it fail: " + loaded.problem);
    }
    return function;
}

template <typename Function, typename Result, typename... Arguments>
Result call_or(Function CurlFunctions::*field, Result failure, Arguments... arguments) {
    const Function function = found(field);
    return function != nullptr ? function(arguments...) : failure;
}

template <typename Function, typename... Arguments>
void call_if_there(Function CurlFunctions::*field, Arguments... arguments) {
    if (const Function function = found(field)) {
        function(arguments...);
    }
}

// An option number's type class is the CURLOPTTYPE_* base it was numbered from, in steps of this size; the
// class says which type libcurl's setopt takes the argument as. Easy and multi options are numbered alike.
constexpr long option_type_step = CURLOPTTYPE_OBJECTPOINT - CURLOPTTYPE_LONG;
static_assert(CURLOPTTYPE_LONG == 0 && CURLOPTTYPE_FUNCTIONPOINT == 2 * option_type_step &&
                  CURLOPTTYPE_OFF_T == 3 * option_type_step && CURLOPTTYPE_BLOB == 4 * option_type_step,
              "this libcurl numbers its option types differently: check which argument each class takes");
static_assert(CURLOPTTYPE_STRINGPOINT == CURLOPTTYPE_OBJECTPOINT && CURLOPTTYPE_SLISTPOINT == CURLOPTTYPE_OBJECTPOINT &&
                  CURLOPTTYPE_CBPOINT == CURLOPTTYPE_OBJECTPOINT && CURLOPTTYPE_VALUES == CURLOPTTYPE_LONG,
              "this libcurl has option types of its own: check which argument each takes");

// Any function pointer: all of them are passed alike, and libcurl reads back the one type each option takes.
using AnyFunction = void (*)();

// Passes setopt's one argument on as the type libcurl reads it as: long, object pointer (string, list,
// callback data, blob), function pointer or curl_off_t. An option of no known class is refused as libcurl
// refuses an option it does not know.
template <typename Function, typename Handle, typename Option, typename Result>
Result forward_option(Function CurlFunctions::*field, Result failure, Result unknown, Handle* handle, Option option,
                      va_list arguments) {
    const long number = option;
    switch (number - number % option_type_step) {
        case CURLOPTTYPE_LONG:  // NOLINT(bugprone-branch-clone): each branch reads another type
            return call_or(field, failure, handle, option, va_arg(arguments, long));
        case CURLOPTTYPE_OBJECTPOINT:
        case CURLOPTTYPE_BLOB:
            return call_or(field, failure, handle, option, va_arg(arguments, void*));
        case CURLOPTTYPE_FUNCTIONPOINT:
            return call_or(field, failure, handle, option, va_arg(arguments, AnyFunction));
        case CURLOPTTYPE_OFF_T:
            return call_or(field, failure, handle, option, va_arg(arguments, curl_off_t));
        default:
            return unknown;
    }
}

constexpr const char* no_libcurl_text = "libcurl is not available";

}  // namespace

void* libcurl_symbol(const char* name) {
    const CurlLibrary& loaded = library();
    return loaded.handle != nullptr ? ::dlsym(loaded.handle, name) : nullptr;
}

}  // namespace lunvek::detail

using lunvek::detail::call_if_there;
using lunvek::detail::call_or;
using lunvek::detail::CurlFunctions;
using lunvek::detail::forward_option;
using lunvek::detail::found;
using lunvek::detail::no_libcurl_text;

// libcurl's functions themselves, hidden (see the top of this file). The parentheses around the names of
// the variadic ones keep <curl/curl.h>'s same-named macros from expanding here. Their last named parameter is
// an enum, which C++ calls undefined for va_start; the signatures are libcurl's, and GCC's and clang's
// va_start on this ABI never look at that parameter's type.
#ifdef __clang__
#pragma clang diagnostic ignored "-Wvarargs"
#endif
#pragma GCC visibility push(hidden)
extern "C" {

CURLcode curl_global_init(long flags) {
    return call_or(&CurlFunctions::curl_global_init, CURLE_FAILED_INIT, flags);
}

curl_version_info_data* curl_version_info(CURLversion age) {
    return call_or(&CurlFunctions::curl_version_info, static_cast<curl_version_info_data*>(nullptr), age);
}

time_t curl_getdate(const char* text, const time_t* unused) {
    return call_or(&CurlFunctions::curl_getdate, static_cast<time_t>(-1), text, unused);
}

void curl_free(void* memory) {
    call_if_there(&CurlFunctions::curl_free, memory);
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    return call_or(&CurlFunctions::curl_slist_append, static_cast<curl_slist*>(nullptr), list, text);
}

void curl_slist_free_all(curl_slist* list) {
    call_if_there(&CurlFunctions::curl_slist_free_all, list);
}

CURL* curl_easy_init() {
    return call_or(&CurlFunctions::curl_easy_init, static_cast<CURL*>(nullptr));
}

CURLcode(curl_easy_setopt)(CURL* handle, CURLoption option, ...) {
    va_list arguments;
    va_start(arguments, option);
    const CURLcode result = forward_option(&CurlFunctions::curl_easy_setopt, CURLE_FAILED_INIT, CURLE_UNKNOWN_OPTION,
                                           handle, option, arguments);
    va_end(arguments);
    return result;
}

CURLcode curl_easy_perform(CURL* handle) {
    return call_or(&CurlFunctions::curl_easy_perform, CURLE_FAILED_INIT, handle);
}

// Whatever the kind of information, its argument is where to put it: a pointer.
CURLcode(curl_easy_getinfo)(CURL* handle, CURLINFO info, ...) {
    va_list arguments;
    va_start(arguments, info);
    void* const destination = va_arg(arguments, void*);
    va_end(arguments);
    return call_or(&CurlFunctions::curl_easy_getinfo, CURLE_FAILED_INIT, handle, info, destination);
}

void curl_easy_cleanup(CURL* handle) {
    call_if_there(&CurlFunctions::curl_easy_cleanup, handle);
}

const char* curl_easy_strerror(CURLcode code) {
    return call_or(&CurlFunctions::curl_easy_strerror, no_libcurl_text, code);
}

CURLM* curl_multi_init() {
    return call_or(&CurlFunctions::curl_multi_init, static_cast<CURLM*>(nullptr));
}

CURLMcode(curl_multi_setopt)(CURLM* multi, CURLMoption option, ...) {
    va_list arguments;
    va_start(arguments, option);
    const CURLMcode result = forward_option(&CurlFunctions::curl_multi_setopt, CURLM_INTERNAL_ERROR,
                                            CURLM_UNKNOWN_OPTION, multi, option, arguments);
    va_end(arguments);
    return result;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle) {
    return call_or(&CurlFunctions::curl_multi_add_handle, CURLM_INTERNAL_ERROR, multi, handle);
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle) {
    return call_or(&CurlFunctions::curl_multi_remove_handle, CURLM_INTERNAL_ERROR, multi, handle);
}

// The counts a caller reads back are zero when the call could not be made.
CURLMcode curl_multi_perform(CURLM* multi, int* running_handles) {
    if (const auto function = found(&CurlFunctions::curl_multi_perform)) {
        return function(multi, running_handles);
    }
    if (running_handles != nullptr) {
        *running_handles = 0;
    }
    return CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_poll(CURLM* multi, curl_waitfd extra_fds[], unsigned int extra_nfds, int timeout_ms, int* ret) {
    if (const auto function = found(&CurlFunctions::curl_multi_poll)) {
        return function(multi, extra_fds, extra_nfds, timeout_ms, ret);
    }
    if (ret != nullptr) {
        *ret = 0;
    }
    return CURLM_INTERNAL_ERROR;
}

CURLMcode curl_multi_wakeup(CURLM* multi) {
    return call_or(&CurlFunctions::curl_multi_wakeup, CURLM_INTERNAL_ERROR, multi);
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* msgs_in_queue) {
    if (const auto function = found(&CurlFunctions::curl_multi_info_read)) {
        return function(multi, msgs_in_queue);
    }
    if (msgs_in_queue != nullptr) {
        *msgs_in_queue = 0;
    }
    return nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi) {
    return call_or(&CurlFunctions::curl_multi_cleanup, CURLM_INTERNAL_ERROR, multi);
}

CURLSH* curl_share_init() {
    return call_or(&CurlFunctions::curl_share_init, static_cast<CURLSH*>(nullptr));
}

// libcurl reads the kind of data to share as an int, the lock routines as their own pointer types, and the
// routines' data as a pointer. Any other option it refuses, and so does this.
CURLSHcode(curl_share_setopt)(CURLSH* share, CURLSHoption option, ...) {
    va_list arguments;
    va_start(arguments, option);
    CURLSHcode result = CURLSHE_BAD_OPTION;
    const auto set = &CurlFunctions::curl_share_setopt;
    switch (option) {
        case CURLSHOPT_SHARE:
        case CURLSHOPT_UNSHARE:
            result = call_or(set, CURLSHE_NOT_BUILT_IN, share, option, va_arg(arguments, int));
            break;
        case CURLSHOPT_LOCKFUNC:
            result = call_or(set, CURLSHE_NOT_BUILT_IN, share, option, va_arg(arguments, curl_lock_function));
            break;
        case CURLSHOPT_UNLOCKFUNC:
            result = call_or(set, CURLSHE_NOT_BUILT_IN, share, option, va_arg(arguments, curl_unlock_function));
            break;
        case CURLSHOPT_USERDATA:
            result = call_or(set, CURLSHE_NOT_BUILT_IN, share, option, va_arg(arguments, void*));
            break;
        default:
            break;
    }
    va_end(arguments);
    return result;
}

CURLU* curl_url() {
    return call_or(&CurlFunctions::curl_url, static_cast<CURLU*>(nullptr));
}

CURLUcode curl_url_set(CURLU* url, CURLUPart what, const char* part, unsigned int flags) {
    return call_or(&CurlFunctions::curl_url_set, CURLUE_OUT_OF_MEMORY, url, what, part, flags);
}

// libcurl clears the part first; so does the failure, for a caller that frees it whatever the result.
CURLUcode curl_url_get(CURLU* url, CURLUPart what, char** part, unsigned int flags) {
    if (const auto function = found(&CurlFunctions::curl_url_get)) {
        return function(url, what, part, flags);
    }
    if (part != nullptr) {
        *part = nullptr;
    }
    return CURLUE_OUT_OF_MEMORY;
}

void curl_url_cleanup(CURLU* url) {
    call_if_there(&CurlFunctions::curl_url_cleanup, url);
}

const char* curl_url_strerror(CURLUcode code) {
    return call_or(&CurlFunctions::curl_url_strerror, no_libcurl_text, code);
}

}  // extern "C"
#pragma GCC visibility pop
