// USB link through libusb: opened by SetInit for kind 3, torn down by SetClose or by the
// unplug watcher (a hot-plug callback run by an event thread of the link's own).
#ifndef ORVEL_SDK_USB_LINK_H
#define ORVEL_SDK_USB_LINK_H

#include <libusb-1.0/libusb.h>

#include <atomic>
#include <cstdint>
#include <thread>

// The default printer's USB state; every printer's is reached through CurrentLink().
extern libusb_device_handle* m_usb_handle; // null when no device is open
extern libusb_context* m_ctx;              // the link's own context, null when none
extern std::atomic<bool> m_bUsbThread;     // run flag of the event thread
extern std::thread m_threadUSB;            // the event thread (joined by SetClose)
extern libusb_hotplug_callback_handle usb_left_handle;

// SetInit's USB branch: 0 when the device is open and interface 0 claimed, else 1.
int OpenUsbLink();
// SetClose's USB branch: device, watcher thread and context released; m_DevPort 0.
void CloseUsbLink();
// One bulk transfer of len bytes to the OUT endpoint within m_Timeout: 0 sent, 1 failed.
int UsbWrite(char* data, int len);
// Drain a stale reply (10 ms), send the request (2000 ms), receive one reply (m_Timeout):
// byte count (0 for an empty packet), or -1 on a libusb error.
int UsbRequest(char* request, int requestLen, char* reply, int size);
// One bulk read of up to size bytes from the IN endpoint within timeoutMs (at least 1): the
// byte count (0 when none came in time), or -1 on any other libusb error.
int UsbReadSome(char* data, int size, unsigned int timeoutMs);

// What the endpoint search looks for and what it finds.
struct userDevice {
    uint16_t vendor_id;
    uint16_t product_id;
    uint8_t interface_class; // 7: USB printer class
    uint8_t transfer_type;   // 2: bulk (low two bits of the endpoint attributes)
    libusb_device* device;
    libusb_device** device_list;
    uint8_t in_endpoint;
    uint8_t out_endpoint;
};

// 0 and both addresses stored when a device with these numbers has a printer-class
// interface setting with a bulk IN and a bulk OUT endpoint; -1 otherwise (bytes untouched).
int GetUsbEndpointAddress(int vendor, int product, unsigned char* inEndpoint,
                          unsigned char* outEndpoint);
// 0 with device and device_list set when the numbers match a listed device; negative else.
int get_device_descriptor(libusb_device_descriptor* descriptor, userDevice* user);
// 0 endpoints found, -1 a configuration descriptor could not be read, -2 no setting matched.
int get_device_endpoint(libusb_device_descriptor* descriptor, userDevice* user);
// Whether one interface setting has a bulk endpoint in each direction (stored in user).
bool match_with_endpoint(const libusb_interface_descriptor* setting, userDevice* user);
// Marks the link closed and releases the device; the handle itself is closed only once no
// transfer runs on it (by the last transfer to end, when one is running). Returns 0.
int deInit();
// The watcher's callback and thread body; userData and printer name the printer watched
// (CurrentPrinterToken() when it was opened; null for the default printer).
int LIBUSB_CALL usb_left_callback(libusb_context* ctx, libusb_device* device,
                                  libusb_hotplug_event event, void* userData);
void* thread_handle(void* printer);

#endif
