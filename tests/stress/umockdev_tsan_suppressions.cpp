// umockdev, GLib and libudev are not built with ThreadSanitizer: their own locks (futexes inside
// GLib) are invisible to it, and libudev's random-byte pool is shared by the test's uevents and
// libusb's hot-plug monitor, so it reports races inside them that the SDK has no part in. Only
// reports with a frame in these libraries are suppressed; the SDK's and libusb's stay reported,
// except one inside libusb itself: a synchronous transfer frees its transfer (and destroys the
// transfer's lock) once the event thread has completed it, and libusb's plain completion flag
// is invisible to ThreadSanitizer, which then sees the lock destroyed under the event thread.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libglib-2.0.so\n"
           "race:libumockdev.so\n"
           "race:libumockdev-preload.so\n"
           "race:libgobject-2.0.so\n"
           "race:libgio-2.0.so\n"
           "race:libudev.so\n"
           "race:libusb_free_transfer\n";
}
