/*
 * Passes bytes to the PAPPL device; a short write is a failure, an empty one a success.
 */
#include "device_sink.h"

bool DeviceSink::Write(const unsigned char* bytes, size_t count) {
    return count == 0 || papplDeviceWrite(device_, bytes, count) == static_cast<ssize_t>(count);
}
