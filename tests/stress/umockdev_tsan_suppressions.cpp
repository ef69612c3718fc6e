// umockdev and GLib are not built with ThreadSanitizer: their own locks (futexes inside GLib)
// are invisible to it, so it reports races inside them that are none. Only reports with a frame
// in these libraries are suppressed; the SDK's and libusb's stay reported.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libglib-2.0.so\n"
           "race:libumockdev.so\n"
           "race:libumockdev-preload.so\n"
           "race:libgobject-2.0.so\n"
           "race:libgio-2.0.so\n";
}
