// Printer names, as OpenPrinterHandle takes them (and orvel-print's --printer): the link kind
// and what SetDevname is given for it.
#ifndef ORVEL_SDK_PRINTER_NAME_H
#define ORVEL_SDK_PRINTER_NAME_H

#include <string>

struct PrinterTarget {
    int kind = 0;       // a LinkKind
    std::string device; // device path, socket:// name or Bluetooth device name
    int value = 0;      // SetDevname's value: the serial bit rate or the USB product; 0 none
};

// One of: a device path (any name with a '/' before any ':'), "serial:PATH[?baud=N]" (N one of
// the serial bit rates 1200-921600), "usb", "usb:VID:PID" (hexadecimal, vendor 0519, product not
// 0), "bluetooth:NAME" (NAME not empty), "socket://HOST[:PORT]" as the network link reads it.
// False for null and for anything else.
bool ParsePrinterTarget(const char* name, PrinterTarget* target);

#endif
