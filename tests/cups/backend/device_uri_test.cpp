// The backend's device URIs: each form opens the link it names, and anything else is refused
// with a reason that never repeats the URI, names longer than the system takes too.
#include "device_uri.h"
#include "message_lines.h"
#include "orvelprintsdk.h"

#include <gtest/gtest.h>

#include <string>

TEST(DeviceUri, EachFormNamesItsLink) {
    struct Row {
        const char* uri;
        int kind;
        const char* name;
        int value;
    } rows[] = {
        // USB: the SDK's default product, or the one given (vendor 0519 is the SDK's only).
        {"orvel://usb", ORVEL_LINK_USB, "", 0x2013},
        {"orvel://usb/0519:2015", ORVEL_LINK_USB, "", 0x2015},
        {"orvel://usb/0519:20ab", ORVEL_LINK_USB, "", 0x20AB},
        // Device files and serial ports: a baud rate makes the path a serial port.
        {"orvel:/dev/usb/lp0", ORVEL_LINK_DEVFILE, "/dev/usb/lp0", 0},
        {"orvel:/dev/ttyUSB0?baud=9600", ORVEL_LINK_SERIAL, "/dev/ttyUSB0", 9600},
        {"orvel:/dev/serial/by-id/usb-Orvel%20Printer-if00?baud=115200", ORVEL_LINK_SERIAL,
         "/dev/serial/by-id/usb-Orvel Printer-if00", 115200},
        // Bluetooth names are percent-decoded.
        {"orvel://bluetooth/QBX-310", ORVEL_LINK_BLUETOOTH, "QBX-310", 0},
        {"orvel://bluetooth/Till%202%20printer", ORVEL_LINK_BLUETOOTH, "Till 2 printer", 0},
        // Network printers: port 9100 unless given, IPv6 in brackets.
        {"orvel://socket/192.168.1.50", ORVEL_LINK_DEVFILE, "socket://192.168.1.50:9100", 0},
        {"orvel://socket/printer.local:9101", ORVEL_LINK_DEVFILE, "socket://printer.local:9101", 0},
        {"orvel://socket/[fd00::50]:9100", ORVEL_LINK_DEVFILE, "socket://[fd00::50]:9100", 0},
        {"orvel://socket/[::1]", ORVEL_LINK_DEVFILE, "socket://[::1]:9100", 0},
    };
    for (const Row& row : rows) {
        PrinterLink link;
        std::string error;
        ASSERT_TRUE(ParseDeviceUri(row.uri, &link, &error)) << row.uri << ": " << error;
        EXPECT_EQ(link.kind, row.kind) << row.uri;
        EXPECT_EQ(link.name, row.name) << row.uri;
        EXPECT_EQ(link.value, row.value) << row.uri;
        EXPECT_FALSE(link.shown.empty()) << row.uri;
    }
}

TEST(DeviceUri, OtherTextsAreRefusedWithoutBeingRepeated) {
    struct Row {
        const char* uri;
        const char* reason; // a part of the reason
    } rows[] = {
        {"socket://127.0.0.1:9100", "not an orvel: URI"},
        {"orvel://usb/", "orvel://usb/VVVV:PPPP"},
        {"orvel://usb/0519:0000", "VVVV:PPPP"},   // product 0 is no product
        {"orvel://usb/0519:20131", "VVVV:PPPP"},  // five digits
        {"orvel://usb/04b8:0202", "vendor 0519"}, // the SDK opens no other vendor
        {"orvel://usb?pid=2013", "unknown link"},
        {"orvel://parallel/lp0", "unknown link"},
        {"orvel://socket/", "orvel://socket/HOST"},
        {"orvel://socket/host:0", "1 to 65535"},
        {"orvel://socket/host:65536", "1 to 65535"},
        {"orvel://socket/host:", "1 to 65535"},
        {"orvel://socket/host:91a", "1 to 65535"},
        {"orvel://socket/ho st", "host name"},
        {"orvel://socket/host/path", "host name"},
        {"orvel://socket/[fd00::50", "not closed"},
        {"orvel://socket/[fd00::50]9100", "orvel://socket/HOST"},
        {"orvel://socket/[fd00::zz]", "IPv6"},
        {"orvel://bluetooth/", "orvel://bluetooth/NAME"},
        {"orvel://bluetooth/bad%2", "two hex digits"},
        {"orvel:/dev/usb/lp0%00x", "control character"}, // would cut the path short
        {"orvel:/dev/tty%0AS0", "control character"},
        {"orvel:dev/usb/lp0", "absolute"},
        {"orvel:/dev/ttyS0?baud=12345", "standard rate"},
        {"orvel:/dev/ttyS0?baud=", "standard rate"},
        {"orvel:/dev/ttyS0?speed=9600", "standard rate"},
        {"orvel://me:secret@printer/", "unknown link"},
    };
    for (const Row& row : rows) {
        PrinterLink link;
        std::string error;
        EXPECT_FALSE(ParseDeviceUri(row.uri, &link, &error)) << row.uri;
        EXPECT_NE(error.find(row.reason), std::string::npos) << row.uri << ": " << error;
        EXPECT_EQ(error.find("secret"), std::string::npos) << error;
    }
}

// The longest host, path and path name the system takes are accepted, each one longer refused:
// the queue stops instead of retrying a printer that could never be reached. Messages call the
// printer by a shortened name.
TEST(DeviceUri, NamesAreTakenUpToTheSystemsBounds) {
    const std::string host255(255, 'h'), ipv6255(255, 'a'), name255(255, 'n');
    std::string path4095;
    while (path4095.size() + 9 <= 4095)
        path4095 += "/abcdefgh";
    path4095 += std::string(4095 - path4095.size(), 'x');
    struct Row {
        std::string uri;
        const char* refusal; // a part of the reason; nullptr: accepted
    } rows[] = {
        {"orvel://socket/" + host255, nullptr},
        {"orvel://socket/" + host255 + "h", "at most 255 characters"},
        {"orvel://socket/[" + ipv6255 + "]:9100", nullptr},
        {"orvel://socket/[" + ipv6255 + "a]:9100", "at most 255 characters"},
        {"orvel://socket/" + std::string(65536, 'h'), "at most 255 characters"},
        {"orvel:/dev/" + name255, nullptr},
        {"orvel:/dev/" + name255 + "n?baud=9600", "255 to each name"},
        {"orvel:" + path4095, nullptr},
        {"orvel:" + path4095 + "x", "at most 4095 bytes"},
        {"orvel://bluetooth/" + std::string(248, 'b'), nullptr},
    };
    for (const Row& row : rows) {
        PrinterLink link;
        std::string error;
        const bool parsed = ParseDeviceUri(row.uri, &link, &error);
        const std::string which =
            row.uri.substr(0, 40) + "... (" + std::to_string(row.uri.size()) + " bytes)";
        ASSERT_EQ(parsed, row.refusal == nullptr) << which << ": " << error;
        if (row.refusal) {
            EXPECT_NE(error.find(row.refusal), std::string::npos) << which << ": " << error;
            EXPECT_LE(error.size(), 100u) << which;
        } else {
            EXPECT_LE(link.shown.size(), kLongestShownName + 30) << which << ": " << link.shown;
            EXPECT_NE(link.shown.find("..."), std::string::npos) << which << ": " << link.shown;
        }
    }
}
