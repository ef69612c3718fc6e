// The backend's device URIs, and the SDK link each one opens:
//
//   orvel://usb                    the first USB printer 0519:2013
//   orvel://usb/0519:PPPP          the first USB printer with product number PPPP (hex)
//   orvel:/dev/usb/lp0             a printer device file
//   orvel:/dev/ttyUSB0?baud=9600   a serial port at that bit rate
//   orvel://bluetooth/NAME         a Bluetooth printer by its device name (%20 for a space)
//   orvel://socket/HOST[:PORT]     a network printer (raw TCP, port 9100 when left out); HOST
//                                  a name, an IPv4 address or [an IPv6 address]
//
// Paths and names are percent-decoded as in any URI. The URI is only ever taken apart here;
// nothing of it reaches a shell. What the printer could never take is refused here, so that the
// queue stops instead of trying again for ever: a host of more than 255 characters (the SDK's
// bound), a path of more than 4095 bytes or with a name of more than 255, a Bluetooth name of
// more than 248 bytes.
#ifndef ORVEL_CUPS_BACKEND_DEVICE_URI_H
#define ORVEL_CUPS_BACKEND_DEVICE_URI_H

#include <string>

struct PrinterLink {
    int kind = 0;      // ORVEL_LINK_SERIAL, _DEVFILE, _USB or _BLUETOOTH
    std::string name;  // the SetDevname name: a path, a Bluetooth name or "socket://HOST:PORT"
    int value = 0;     // the SetDevname value: the serial bit rate or the USB product number
    std::string shown; // what messages call the printer: "USB printer 0519:2013", its host,
                       // name or path shortened to kLongestShownName
};

// False with the reason in *error (which never repeats the URI itself) for anything but the
// forms above.
bool ParseDeviceUri(const std::string& uri, PrinterLink* link, std::string* error);

#endif
