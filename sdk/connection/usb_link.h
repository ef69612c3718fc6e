// USB link through libusb: opened by SetInit for kind 3, torn down by SetClose.
#ifndef ORVEL_SDK_USB_LINK_H
#define ORVEL_SDK_USB_LINK_H

#include <libusb-1.0/libusb.h>

extern libusb_device_handle* m_usb_handle;
extern libusb_context* m_ctx;

// SetInit's USB branch: 0 when the device is open and interface 0 claimed, else 1.
int OpenUsbLink();
// SetClose's USB branch: device, watcher thread and context released; m_DevPort 0.
void CloseUsbLink();
// One bulk transfer of len bytes to the OUT endpoint: 0 sent, 1 failed.
int UsbWrite(char* data, int len);
// Drain, send the request, receive one reply: byte count, or -1 on a libusb error.
int UsbRequest(char* request, int requestLen, char* reply, int size);

#endif
