// The orvel: device scheme: the SDK's own links through its printer handles, and their status
// replies as printer-state-reasons.
//
//   orvel://socket/HOST[:PORT]      a network printer (raw TCP, 9100 by default)
//   orvel://serial/PATH[?baud=N]    a serial port
//   orvel://file/PATH               a printer device file (/dev/usb/lp0)
//   orvel://bluetooth/NAME          a Bluetooth printer by its device name (%XX escapes)
//   orvel://usb[/VID:PID]           the SDK's USB link
#ifndef ORVEL_PRINTER_APP_SDK_DEVICE_H
#define ORVEL_PRINTER_APP_SDK_DEVICE_H

#include <string>

// Registers the scheme with PAPPL; before the main loop starts.
void AddSdkDeviceScheme();

// The SDK's printer name for an orvel: URI, or empty when it names none.
std::string SdkNameOfUri(const char* uri);

#endif
