/*
 * Splits a device URI into the kind, name, value and display text that open one printer link. The
 * scheme is stripped first; a rest that starts with "//" is routed by the word up to the next
 * slash to the USB, network or Bluetooth parser, and any other rest is read as a device path. Each
 * parser finishes its checks before it fills in the link, so a refused URI leaves the link with
 * its default values and a reason in the error string. No state is kept between calls.
 */
#include "device_uri.h"

#include "message_lines.h"
#include "orvelprintsdk.h"

#include <climits>
#include <cstdio>

namespace {

constexpr char kScheme[] = "orvel:";
constexpr int kSdkVendor = 0x0519; // the SDK opens this vendor's printers only
constexpr int kDefaultProduct = 0x2013;
constexpr int kDefaultNetworkPort = 9100;
constexpr size_t kLongestBluetoothName = 248;
// The longest host the SDK takes, brackets not counted; a longer one could never be reached.
constexpr size_t kLongestHost = 255;
// What the system opens: longer paths and names fail whatever is plugged in.
constexpr size_t kLongestPath = PATH_MAX - 1;
constexpr size_t kLongestPathName = NAME_MAX;

// The serial rates the SDK sets up; any other would leave the line at 0 bit/s.
constexpr int kBitRates[] = {50,    75,    110,    134,    150,    200,    300,
                             600,   1200,  1800,   2400,   4800,   9600,   19200,
                             38400, 57600, 115200, 230400, 460800, 576000, 921600};

// Gives 0 to 15 for a hex digit of either case, as 'c' is 99 - 97 + 10 = 12, and -1 for other
// characters, which the callers use as their validity test.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX decoding; control characters (a NUL above all) are refused, decoded or not, since the
// result becomes a C string, a device path or a name.
bool PercentDecode(const std::string& text, std::string* decoded, std::string* error) {
    decoded->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            // The bound is tested before either digit is read, and the second is looked at only
            // when the first was valid, so a text ending in "%4" gives low = -1 and no read past
            // the end.
            const int high = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
            const int low = high >= 0 ? HexDigit(text[i + 2]) : -1;
            if (low < 0) {
                *error = "a '%' not followed by two hex digits";
                return false;
            }
            // "%20" becomes 2 * 16 + 0 = 32, a space. Decoded characters are not scanned again, so
            // "%2541" comes out as "%41".
            c = static_cast<unsigned char>(high * 16 + low);
            i += 2;
        }
        // Tested after decoding, so "%0A" is refused like a raw line feed. Bytes from 0x80 up
        // pass, which lets UTF-8 names through; c must stay unsigned, or they could compare below
        // 0x20.
        if (c < 0x20 || c == 0x7F) {
            *error = "a control character in a path or name";
            return false;
        }
        decoded->push_back(static_cast<char>(c));
    }
    return true;
}

// Decimal digits only, within [low, high].
bool ParseNumber(const std::string& text, long low, long high, long* value) {
    // Nine digits, at most 999999999, fit even a 32-bit long, so the sum below cannot overflow.
    if (text.empty() || text.size() > 9) return false;
    long number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    if (number < low || number > high) return false;
    *value = number;
    return true;
}

// Exactly four hex digits.
bool ParseHex4(const std::string& text, int* value) {
    if (text.size() != 4) return false;
    int number = 0;
    for (char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0) return false;
        number = number * 16 + digit;
    }
    *value = number;
    return true;
}

std::string Hex4(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

// An empty rest keeps the default product. In "/0519:2015" the colon is at 5, so the vendor is the
// 4 characters from 1 and the product starts at 6.
bool ParseUsb(const std::string& rest, PrinterLink* link, std::string* error) {
    int product = kDefaultProduct;
    if (!rest.empty()) {
        const size_t colon = rest.find(':');
        int vendor = 0;
        if (rest[0] != '/' || colon == std::string::npos ||
            !ParseHex4(rest.substr(1, colon - 1), &vendor) ||
            !ParseHex4(rest.substr(colon + 1), &product) || product == 0) {
            *error = "a USB printer is orvel://usb or orvel://usb/VVVV:PPPP (hex numbers)";
            return false;
        }
        // Kept apart from the syntax check so that a well-formed URI for another vendor gets a
        // message naming that vendor.
        if (vendor != kSdkVendor) {
            *error = "only USB printers of vendor 0519 can be opened, not " + Hex4(vendor);
            return false;
        }
    }
    link->kind = ORVEL_LINK_USB;
    link->value = product;
    link->shown = "USB printer " + Hex4(kSdkVendor) + ":" + Hex4(product);
    return true;
}

bool IsHostNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

bool IsIpv6Character(char c) {
    return HexDigit(c) >= 0 || c == ':' || c == '.';
}

bool ParseSocket(const std::string& rest, PrinterLink* link, std::string* error) {
    const std::string usage = "a network printer is orvel://socket/HOST or HOST:PORT";
    if (rest.size() < 2 || rest[0] != '/') {
        *error = usage;
        return false;
    }
    const std::string address = rest.substr(1);
    const std::string tooLong =
        "a network printer's host has at most " + std::to_string(kLongestHost) + " characters";
    std::string host, port;
    // Brackets are handled first, because the colons inside an IPv6 address would otherwise be
    // taken for the start of the port.
    if (address[0] == '[') {
        const size_t close = address.find(']');
        if (close == std::string::npos || close == 1) {
            *error = "an IPv6 address in brackets is not closed";
            return false;
        }
        host = address.substr(0, close + 1);
        // The brackets are not counted: in "[::1]" close is 4 and the address has 3 characters.
        if (close - 1 > kLongestHost) {
            *error = tooLong;
            return false;
        }
        for (size_t i = 1; i < close; ++i)
            if (!IsIpv6Character(address[i])) {
                *error = "not an IPv6 address: " + ShortenedText(host, kLongestShownName);
                return false;
            }
        if (close + 1 < address.size()) {
            if (address[close + 1] != ':') {
                *error = usage;
                return false;
            }
            port = address.substr(close + 2);
        }
    } else {
        const size_t colon = address.find(':');
        host = address.substr(0, colon);
        if (colon != std::string::npos) port = address.substr(colon + 1);
        for (char c : host)
            if (!IsHostNameCharacter(c)) {
                *error = usage + " (a host name of letters, digits, '-', '.' and '_')";
                return false;
            }
        if (host.empty()) {
            *error = usage;
            return false;
        }
        if (host.size() > kLongestHost) {
            *error = tooLong;
            return false;
        }
    }
    long number = kDefaultNetworkPort;
    // An empty port means the default only when no colon was written; "host:" still goes to
    // ParseNumber, which refuses the empty text.
    if (!port.empty() || address.back() == ':') {
        if (!ParseNumber(port, 1, 65535, &number)) {
            *error = "the port of a network printer is 1 to 65535";
            return false;
        }
    }
    link->kind = ORVEL_LINK_DEVFILE;
    link->name = "socket://" + host + ":" + std::to_string(number);
    link->shown =
        "network printer " + ShortenedText(host, kLongestShownName) + ":" + std::to_string(number);
    return true;
}

bool ParseBluetooth(const std::string& rest, PrinterLink* link, std::string* error) {
    std::string name;
    if (rest.size() < 2 || rest[0] != '/') {
        *error = "a Bluetooth printer is orvel://bluetooth/NAME";
        return false;
    }
    // Decoding comes before the length check, so the limit applies to the bytes of the name itself
    // and a "%20" counts as one.
    if (!PercentDecode(rest.substr(1), &name, error)) return false;
    if (name.size() > kLongestBluetoothName) {
        *error = "a Bluetooth device name has at most 248 bytes";
        return false;
    }
    link->kind = ORVEL_LINK_BLUETOOTH;
    link->name = name;
    link->shown = "Bluetooth printer " + ShortenedText(name, kLongestShownName);
    return true;
}

bool PathFitsTheSystem(const std::string& path) {
    if (path.size() > kLongestPath) return false;
    size_t nameStart = 0;
    // Runs one step past the last character so that the final name, which has no slash after it,
    // is measured too: for "/dev/usb/lp0" the last check is at i = 12, with 12 - 9 = 3.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        if (i - nameStart > kLongestPathName) return false;
        nameStart = i + 1;
    }
    return true;
}

bool ParsePath(const std::string& rest, PrinterLink* link, std::string* error) {
    // The '?' is looked for before decoding, so an escaped "%3F" stays part of the path and does
    // not start a query.
    const size_t question = rest.find('?');
    std::string path;
    if (!PercentDecode(rest.substr(0, question), &path, error)) return false;
    if (path.size() < 2 || path[0] != '/') {
        *error = "a device path is absolute: orvel:/dev/usb/lp0";
        return false;
    }
    if (!PathFitsTheSystem(path)) {
        *error = "a device path has at most " + std::to_string(kLongestPath) + " bytes, " +
                 std::to_string(kLongestPathName) + " to each name in it";
        return false;
    }
    const std::string shownPath = ShortenedText(path, kLongestShownName);
    if (question == std::string::npos) {
        link->kind = ORVEL_LINK_DEVFILE;
        link->name = path;
        link->shown = "printer " + shownPath;
        return true;
    }
    const std::string query = rest.substr(question + 1);
    const std::string key = "baud=";
    long rate = 0;
    bool known =
        query.rfind(key, 0) == 0 && ParseNumber(query.substr(key.size()), 1, 921600, &rate);
    // Being in range is not enough: 9601 passes ParseNumber but is not in the table, so it is
    // refused.
    if (known) {
        known = false;
        for (int standard : kBitRates)
            known = known || standard == rate;
    }
    if (!known) {
        *error = "a serial port is orvel:/dev/ttyS0?baud=RATE with a standard rate (9600, "
                 "19200, 38400, 57600, 115200, ...)";
        return false;
    }
    link->kind = ORVEL_LINK_SERIAL;
    link->name = path;
    link->value = static_cast<int>(rate);
    link->shown = "serial printer " + shownPath;
    return true;
}

} // namespace

bool ParseDeviceUri(const std::string& uri, PrinterLink* link, std::string* error) {
    *link = PrinterLink{};
    if (uri.rfind(kScheme, 0) != 0) {
        *error = "not an orvel: URI";
        return false;
    }
    // sizeof counts the closing NUL, so 7 - 1 = 6 characters are dropped.
    const std::string rest = uri.substr(sizeof kScheme - 1);
    if (rest.rfind("//", 0) != 0) return ParsePath(rest, link, error);
    const size_t slash = rest.find('/', 2);
    // For "//usb/0519:2013" the slash is at 5, which gives "usb" and "/0519:2013". Without a
    // second slash npos serves as the count and takes everything after "//".
    const std::string kind = rest.substr(2, slash == std::string::npos ? slash : slash - 2);
    const std::string after = slash == std::string::npos ? "" : rest.substr(slash);
    if (kind == "usb") return ParseUsb(after, link, error);
    if (kind == "socket") return ParseSocket(after, link, error);
    if (kind == "bluetooth") return ParseBluetooth(after, link, error);
    // Not repeated: whatever stands there (a user and password too) stays out of the log.
    *error = "unknown link: usb, socket, bluetooth, or a device path";
    return false;
}
