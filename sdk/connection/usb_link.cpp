#include "connection/usb_link.h"

// The USB link is not built yet: opening it fails and opens nothing.
libusb_device_handle* m_usb_handle = nullptr;
libusb_context* m_ctx = nullptr;

int OpenUsbLink() {
    return 1;
}

void CloseUsbLink() {}

int UsbWrite(char*, int) {
    return 1;
}

int UsbRequest(char*, int, char*, int) {
    return -1;
}
