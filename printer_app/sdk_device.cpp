/*
 * Gives PAPPL a device scheme whose callbacks work through the SDK's printer handles. OpenDevice
 * turns the URI into an SDK name, opens a handle and keeps it as the device's data, where the
 * close, write and status callbacks find it. The SDK's send and state calls take no handle, so
 * writing and status first make theirs the current printer.
 */
#include "sdk_device.h"

#include "printer_status.h"

#include "orvelprintsdk.h"

#include <pappl/pappl.h>

#include <cstring>

namespace {

constexpr const char* kScheme = "orvel";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX escapes decoded; empty for a malformed escape or a NUL.
std::string Unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: for "%4" at the end, i + 2 equals the size, so
        // high and low become -1 and nothing past the end is read. "%41" gives 4 * 16 + 1 = 65,
        // the letter A.
        const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (low < 0 || (high == 0 && low == 0)) return std::string();
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

OrvelPrinter* HandleOf(pappl_device_t* device) {
    return static_cast<OrvelPrinter*>(papplDeviceGetData(device));
}

bool OpenDevice(pappl_device_t* device, const char* uri, const char*) {
    const std::string name = SdkNameOfUri(uri);
    OrvelPrinter* printer = name.empty() ? nullptr : OpenPrinterHandle(name.c_str());
    if (printer == nullptr) {
        papplDeviceError(device, "Unable to open '%s'.", uri);
        return false;
    }
    papplDeviceSetData(device, printer);
    return true;
}

void CloseDevice(pappl_device_t* device) {
    ClosePrinterHandle(HandleOf(device));
    papplDeviceSetData(device, nullptr);
}

ssize_t WriteDevice(pappl_device_t* device, const void* buffer, size_t bytes) {
    // PrintTransmit takes its length as an int, so a larger size is refused before the cast could
    // change it.
    if (SetCurrentPrinter(HandleOf(device)) != 0 || bytes > 0x7FFFFFFF) return -1;
    char* data = static_cast<char*>(const_cast<void*>(buffer));
    return PrintTransmit(data, static_cast<int>(bytes)) == 0 ? static_cast<ssize_t>(bytes) : -1;
}

// Replies come only as answers to the SDK's requests.
ssize_t ReadDevice(pappl_device_t*, void*, size_t) {
    return 0;
}

pappl_preason_t StatusOfDevice(pappl_device_t* device) {
    OrvelPrinterState state;
    // Either failure reports the printer as offline and returns before a field of state is read.
    if (SetCurrentPrinter(HandleOf(device)) != 0 || GetPrinterState(&state) == 1)
        return PAPPL_PREASON_OFFLINE;
    pappl_preason_t reasons = PAPPL_PREASON_NONE;
    if (state.paperEnd == 1) reasons |= PAPPL_PREASON_MEDIA_EMPTY;
    if (state.paperNearEnd == 1) reasons |= PAPPL_PREASON_MEDIA_LOW;
    // PAPPL 1.3 lists door-open in no printer-state-reasons: cover-open shows it.
    if (state.coverOpen == 1) reasons |= PAPPL_PREASON_COVER_OPEN | PAPPL_PREASON_DOOR_OPEN;
    if (state.online == 0) reasons |= PAPPL_PREASON_OFFLINE;
    if (state.cutterError == 1 || state.unrecoverableError == 1) reasons |= PAPPL_PREASON_OTHER;
    return reasons;
}

// Printers on these links are not discovered: their URIs are given when a printer is added.
bool ListDevices(pappl_device_cb_t, void*, pappl_deverror_cb_t, void*) {
    return false;
}

} // namespace

std::string SdkNameOfUri(const char* uri) {
    const std::string prefix = std::string(kScheme) + "://";
    if (uri == nullptr || strncmp(uri, prefix.c_str(), prefix.size()) != 0) return std::string();
    const std::string rest = uri + prefix.size();
    const size_t slash = rest.find('/');
    // Without a slash, find returns npos, so substr takes the whole rest as the kind and the path
    // stays empty.
    const std::string kind = rest.substr(0, slash);
    const std::string path = slash == std::string::npos ? std::string() : rest.substr(slash);
    if (kind == "usb") return path.empty() ? "usb" : "usb:" + path.substr(1);
    if (path.size() < 2) return std::string();
    if (kind == "socket") return "socket://" + path.substr(1);
    // Serial and file keep the leading slash as the start of an absolute path, so "/dev/ttyS0"
    // becomes "serial:/dev/ttyS0"; socket and bluetooth drop it.
    if (kind == "serial") return "serial:" + path;
    if (kind == "file") return Unescaped(path);
    if (kind == "bluetooth") {
        const std::string name = Unescaped(path.substr(1));
        return name.empty() ? name : "bluetooth:" + name;
    }
    return std::string();
}

void AddSdkDeviceScheme() {
    // PAPPL adds its own schemes when its list is first used, and only to an empty list.
    papplDeviceIsSupported("socket://127.0.0.1");
    papplDeviceAddScheme(kScheme, PAPPL_DEVTYPE_CUSTOM_LOCAL, ListDevices, OpenDevice, CloseDevice,
                         ReadDevice, WriteDevice, StatusOfDevice, nullptr);
}
