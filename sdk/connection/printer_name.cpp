/*
 * Turns a printer name into a link kind, a device string and a number, without opening anything.
 * ParsePrinterTarget picks one branch by the name's prefix, and the helpers for serial and USB
 * names fill a local result that is handed over only if the whole name is valid. Names without a
 * known prefix are accepted only if they look like a path.
 */
#include "connection/printer_name.h"

#include "connection/link_state.h"
#include "connection/network_link.h"

#include <cctype>
#include <cstdlib>

namespace {

constexpr int kSdkVendor = 0x0519;
constexpr char kSerialPrefix[] = "serial:";
constexpr char kBaudOption[] = "baud=";
constexpr char kUsbPrefix[] = "usb:";
constexpr char kBluetoothPrefix[] = "bluetooth:";

bool StartsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// One of the bit rates a serial line can be set to, in decimal digits (leading zeros allowed).
bool ParseBitRate(const std::string& text, int* baud) {
    static const long kRates[] = {1200,  2400,   4800,   9600,   19200, 38400,
                                  57600, 115200, 230400, 460800, 921600};
    // Eighteen digits fit a 64-bit long, and where long is narrower strtol clamps to a value that
    // is not in the table.
    if (text.empty() || text.size() > 18) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const long read = std::strtol(text.c_str(), nullptr, 10);
    for (long rate : kRates)
        if (read == rate) {
            *baud = static_cast<int>(read);
            return true;
        }
    return false;
}

// One to four hexadecimal digits.
bool ParseHex16(const std::string& text, int* value) {
    // The digit check below also keeps out the sign, blanks and "0x" that strtol would accept, so
    // the value stays within 0-65535.
    if (text.empty() || text.size() > 4) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    *value = static_cast<int>(std::strtol(text.c_str(), nullptr, 16));
    return true;
}

bool ParseSerial(const std::string& rest, PrinterTarget* target) {
    const size_t query = rest.find('?');
    target->kind = kLinkSerial;
    // Without a '?' query is npos and substr takes the whole rest; value then stays 0, meaning no
    // rate was given.
    target->device = rest.substr(0, query);
    if (target->device.empty()) return false;
    if (query == std::string::npos) return true;
    const std::string option = rest.substr(query + 1);
    if (!StartsWith(option, kBaudOption)) return false;
    return ParseBitRate(option.substr(sizeof kBaudOption - 1), &target->value);
}

bool ParseUsb(const std::string& rest, PrinterTarget* target) {
    target->kind = kLinkUsb;
    const size_t colon = rest.find(':');
    int vendor = 0;
    int product = 0;
    if (colon == std::string::npos || !ParseHex16(rest.substr(0, colon), &vendor) ||
        !ParseHex16(rest.substr(colon + 1), &product))
        return false;
    // Only the product is passed on, since the vendor must equal kSdkVendor: "519:A" gives value
    // 10.
    target->value = product;
    return vendor == kSdkVendor && product != 0;
}

// A path; "socket:/host" and other unknown schemes are not taken for one.
bool IsDevicePath(const std::string& name) {
    const size_t slash = name.find('/');
    // With no ':' find returns npos, which is greater than any slash position, so "/dev/usb/lp0"
    // passes; "socket:/host" has its ':' at 6 and '/' at 7 and fails.
    return slash != std::string::npos && name.find(':') > slash;
}

} // namespace

bool ParsePrinterTarget(const char* name, PrinterTarget* target) {
    if (name == nullptr) return false;
    const std::string text = name;
    PrinterTarget read;
    bool valid = false;
    if (IsNetworkLinkName(name)) {
        NetworkTarget network;
        read.kind = kLinkDevFile;
        read.device = text;
        // The parse only validates here: host and port are dropped and device keeps the full name.
        valid = ParseNetworkLinkName(name, &network);
    } else if (StartsWith(text, kSerialPrefix)) {
        valid = ParseSerial(text.substr(sizeof kSerialPrefix - 1), &read);
    } else if (text == "usb") {
        read.kind = kLinkUsb;
        valid = true;
    } else if (StartsWith(text, kUsbPrefix)) {
        valid = ParseUsb(text.substr(sizeof kUsbPrefix - 1), &read);
    } else if (StartsWith(text, kBluetoothPrefix)) {
        read.kind = kLinkBluetooth;
        read.device = text.substr(sizeof kBluetoothPrefix - 1);
        valid = !read.device.empty();
    } else if (IsDevicePath(text)) {
        read.kind = kLinkDevFile;
        read.device = text;
        valid = true;
    }
    // On failure the caller's target stays untouched, even if a helper had already filled part of
    // read.
    if (valid) *target = read;
    return valid;
}
