// Never built into a program: ctest compiles it once per case (tests/app/CMakeLists.txt) to see whether an
// array becomes Utf8. That happens in a constructor run at compile time, which no type trait can observe, so
// only the compiler's verdict on an ordinary call tells a refused array from an accepted one.
#include "app/display/utf8.h"

namespace lunvek {

void show(const Utf8& text);

void show_array() {
#if defined(ARRAY_runtime)
    char bytes[] = "\xC4\xE3\xBA\xC3";  // code page 936, as a buffer filled at run time may hold
    show(bytes);
#elif defined(ARRAY_runtime_const)
    const char bytes[] = "\xC4\xE3\xBA\xC3";
    show(bytes);
#elif defined(ARRAY_literal)
    show("你好");
#else
#error "no case chosen"
#endif
}

}  // namespace lunvek
