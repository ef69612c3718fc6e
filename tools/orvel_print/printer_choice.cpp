/*
 * Turns the text that names a printer into a PrinterChoice, and later that choice into the SDK
 * calls that open the link. ChoosePrinter decides where the text comes from and ParsePrinterName
 * checks its form, both without opening anything, so a wrong name ends as a usage error.
 * OpenPrinter runs afterwards, and its failures are reported as the printer's, with a reason from
 * WhyNotOpened where one can be found. The open link is held inside the SDK, which is why no
 * handle passes between OpenPrinter and ClosePrinter.
 */
#include "printer_choice.h"

#include "arguments.h"
#include "orvelprintsdk.h"
#include "tool.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kSdkVendor = 0x0519;

const char kForms[] = "a device path, serial:PATH[?baud=N], usb, usb:VID:PID, bluetooth:NAME "
                      "or socket://HOST[:PORT]";

// The bit rates a serial line can be set to.
bool IsBitRate(long baud) {
    // ParsePrinterName repeats this list in its message and uses the largest rate as its upper
    // limit, so a new rate has to be added there too.
    static const long kRates[] = {1200,  2400,   4800,   9600,   19200, 38400,
                                  57600, 115200, 230400, 460800, 921600};
    for (long rate : kRates)
        if (baud == rate) return true;
    return false;
}

// Checking each character first keeps out what strtol would accept or skip by itself: a sign,
// leading blanks, a 0x prefix, trailing text. Four digits at most keep the value within FFFF.
// *value is left alone on failure.
bool ParseHex16(const std::string& text, int* value) {
    if (text.empty() || text.size() > 4) return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    *value = int(std::strtol(text.c_str(), nullptr, 16));
    return true;
}

// HOST[:PORT][/] as the SDK's network link reads it: a bracketed IPv6 address or a name
// without ':', a port of 1 to 65535.
bool IsNetworkAddress(const std::string& rest) {
    std::string address = rest;
    // Only one closing slash is dropped: host:9100/ passes, while host// keeps a slash and is
    // refused below.
    if (!address.empty() && address.back() == '/') address.pop_back();
    size_t hostEnd = 0;
    if (!address.empty() && address[0] == '[') {
        // In [::1]:9100 the ']' is at 4, so hostEnd becomes 5, the ':' before the port. A ']' at 1
        // means empty brackets.
        hostEnd = address.find(']');
        if (hostEnd == std::string::npos || hostEnd == 1) return false;
        ++hostEnd;
    } else {
        hostEnd = address.find(':');
        if (hostEnd == std::string::npos) hostEnd = address.size();
        // Catches both an empty address and one that starts with ':', such as an IPv6 address ::1
        // typed without its brackets.
        if (hostEnd == 0) return false;
        for (size_t i = 0; i < hostEnd; ++i)
            if (address[i] == '/' || address[i] == '[' || address[i] == ']') return false;
    }
    if (hostEnd == address.size()) return true;
    long port = 0;
    // Something follows the host, so it must be ':' and a port; [::1]x fails on the first test.
    return address[hostEnd] == ':' && ParseNumber(address.substr(hostEnd + 1), 1, 65535, &port);
}

bool NamesAFile(const PrinterChoice& choice) {
    return choice.kind == PrinterChoice::Kind::kDeviceFile ||
           choice.kind == PrinterChoice::Kind::kSerial;
}

// Why the printer file of choice did not open, as far as the tool can see from outside the SDK;
// empty when it cannot tell.
std::string WhyNotOpened(const PrinterChoice& choice) {
    // The other kinds have no path in the file system to examine.
    if (!NamesAFile(choice)) return "";
    struct stat info;
    if (stat(choice.name.c_str(), &info) != 0) return std::strerror(errno);
    if (choice.kind == PrinterChoice::Kind::kSerial && !S_ISCHR(info.st_mode))
        return "not a serial port";
    // The SDK opens a FIFO without waiting for a reader, so that a job never hangs on one.
    if (S_ISFIFO(info.st_mode)) return "no program is reading the FIFO";
    if (access(choice.name.c_str(), W_OK) != 0) return std::strerror(errno);
    return "";
}

} // namespace

// The parts are gathered in read and copied out only when no problem was found, so a refused name
// leaves *choice as it was; *error is written only on refusal.
bool ParsePrinterName(const std::string& printer, PrinterChoice* choice, std::string* error) {
    PrinterChoice read;
    read.shown = printer;
    std::string problem;
    if (printer.rfind("socket://", 0) == 0) {
        read.kind = PrinterChoice::Kind::kNetwork;
        read.name = printer;
        if (!IsNetworkAddress(printer.substr(9)))
            problem = "a network printer is socket://HOST[:PORT]";
    } else if (printer.rfind("serial:", 0) == 0) {
        read.kind = PrinterChoice::Kind::kSerial;
        const size_t query = printer.find('?');
        // For serial:/dev/ttyUSB0?baud=9600 the '?' is at 19, so the path is the 12 characters
        // from 7 on. Without a '?', the path runs to the end and read.baud keeps its default.
        read.name = printer.substr(7, query == std::string::npos ? std::string::npos : query - 7);
        long baud = 0;
        if (read.name.empty()) {
            problem = "serial: needs the port's path";
        } else if (query != std::string::npos) {
            const std::string option = printer.substr(query + 1);
            if (option.rfind("baud=", 0) != 0 || !ParseNumber(option.substr(5), 1, 921600, &baud) ||
                !IsBitRate(baud))
                problem = "the serial options are ?baud=N, N one of 1200, 2400, 4800, 9600, "
                          "19200, 38400, 57600, 115200, 230400, 460800, 921600";
            read.baud = int(baud);
        }
    } else if (printer == "usb") {
        read.kind = PrinterChoice::Kind::kUsb;
    } else if (printer.rfind("usb:", 0) == 0) {
        read.kind = PrinterChoice::Kind::kUsb;
        // In usb:0519:2013 the second colon is at 8, giving 0519 and 2013. Product 0 is refused
        // because OpenPrinter takes 0 to mean that no product was given.
        const size_t colon = printer.find(':', 4);
        int vendor = 0;
        if (colon == std::string::npos || !ParseHex16(printer.substr(4, colon - 4), &vendor) ||
            !ParseHex16(printer.substr(colon + 1), &read.product) || read.product == 0)
            problem = "a USB printer is usb or usb:VID:PID in hexadecimal (usb:0519:2013)";
        else if (vendor != kSdkVendor)
            problem = "the SDK opens USB printers of vendor 0519 only";
    } else if (printer.rfind("bluetooth:", 0) == 0) {
        read.kind = PrinterChoice::Kind::kBluetooth;
        read.name = printer.substr(10);
        if (read.name.empty()) problem = "bluetooth: needs the printer's name";
    } else if (printer.find('/') != std::string::npos && printer.find(':') > printer.find('/')) {
        // A path; "socket:/host" and other unknown schemes are not taken for one.
        read.kind = PrinterChoice::Kind::kDeviceFile;
        // With no ':' at all, find returns npos, the largest size_t, so /dev/usb/lp0 passes the
        // comparison. A bare lp0 has no slash and must be given as ./lp0.
        read.name = printer;
    } else {
        problem = std::string("give ") + kForms;
    }
    if (!problem.empty()) {
        *error = "unknown printer " + Quoted(printer) + " (" + problem + ")";
        return false;
    }
    *choice = read;
    return true;
}

bool ChoosePrinter(const std::string& subcommand, bool given, const std::string& printer,
                   PrinterChoice* choice) {
    std::string used = printer, from = "--printer";
    if (!given) {
        const char* variable = std::getenv(kPrinterVariable);
        // An empty variable counts as unset and leaves the choice to Config.ini; an empty
        // --printer value counts as given and is refused by the parser.
        if (variable == nullptr || *variable == '\0') {
            *choice = PrinterChoice{};
            return true;
        }
        used = variable;
        from = kPrinterVariable;
    }
    std::string error;
    if (!ParsePrinterName(used, choice, &error)) {
        UsageError(subcommand, from + ": " + error);
        return false;
    }
    // A folder would only fail to open; said here, it is the argument that was wrong.
    struct stat info;
    if (NamesAFile(*choice) && stat(choice->name.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        UsageError(subcommand, from + ": " + Quoted(choice->name) + " is a folder, not a printer");
        return false;
    }
    return true;
}

std::string DescribePrinter(const PrinterChoice& choice) {
    return choice.kind == PrinterChoice::Kind::kConfigFile ? "chosen by Config.ini"
                                                           : Quoted(choice.shown);
}

bool OpenPrinter(const std::string& subcommand, const PrinterChoice& choice) {
    switch (choice.kind) {
    case PrinterChoice::Kind::kConfigFile:
        break; // SetInit reads Config.ini while no link kind has been chosen
    case PrinterChoice::Kind::kDeviceFile:
    case PrinterChoice::Kind::kNetwork:
        SetDevname(ORVEL_LINK_DEVFILE, choice.name.c_str(), 0);
        break;
    case PrinterChoice::Kind::kSerial:
        SetDevname(ORVEL_LINK_SERIAL, choice.name.c_str(), choice.baud);
        break;
    case PrinterChoice::Kind::kUsb:
        SetUsbportauto();
        if (choice.product != 0) SetDevVIDPID(kSdkVendor, choice.product);
        break;
    case PrinterChoice::Kind::kBluetooth:
        SetDevname(ORVEL_LINK_BLUETOOTH, choice.name.c_str(), 0);
        break;
    }
    if (SetInit() == 0) return true;
    // Done here because a failed OpenedJob::Open leaves the job marked as not open, so its
    // destructor will not close. WhyNotOpened then makes its own system calls and does not depend
    // on an errno from the SDK.
    SetClose();
    const std::string reason = WhyNotOpened(choice);
    Complain(subcommand, "cannot open the printer " + DescribePrinter(choice) +
                             (reason.empty() ? "" : ": " + reason));
    return false;
}

void ClosePrinter() {
    SetClose();
}
