// What ThreadSanitizer leaves alone in the application's test programs (each links this file): the desktop
// libraries are not instrumented and synchronise in ways it cannot see (GLib's own mutexes, fontconfig's
// start-up thread, WebKit's JavaScript engine and its own locks). Races reported inside them are theirs;
// every report with a frame of ours outside them still stops the run.
// Default visibility: the sanitizer runtime finds this by name, and our builds hide symbols by default.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    return "race:libglib-2.0.so\n"
           "race:libgobject-2.0.so\n"
           "race:libgio-2.0.so\n"
           "race:libgtk-3.so\n"
           "race:libgdk-3.so\n"
           "race:libpango-1.0.so\n"
           "race:libpangoft2-1.0.so\n"
           "race:libpangocairo-1.0.so\n"
           "race:libfontconfig.so\n"
           "race:libfreetype.so\n"
           "race:libharfbuzz.so\n"
           "race:libcairo.so\n"
           "race:libpixman-1.so\n"
           "race:libgdk_pixbuf-2.0.so\n"
           "race:libatk-1.0.so\n"
           "race:libatk-bridge-2.0.so\n"
           "race:libdbus-1.so\n"
           "race:libX11.so\n"
           "race:libxcb.so\n"
           "race:libepoxy.so\n"
           "race:librsvg-2.so\n"
           "race:libjavascriptcoregtk-4.1.so\n"
           "race:libwebkit2gtk-4.1.so\n"
           "race:libsoup-3.0.so\n"
           "deadlock:libglib-2.0.so\n";
}
