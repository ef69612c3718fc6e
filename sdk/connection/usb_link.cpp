// USB link: endpoint search, open and claim, bulk transfers, and the unplug watcher.
//
// The watcher's teardown runs on the event thread (or on whichever thread is handling libusb
// events when the device leaves) while an application thread may be inside a bulk transfer on
// the same handle, holding the API mutex and waiting for libusb to handle events. So the
// teardown never takes the API mutex, and never waits for a transfer: transfers register
// under a small lock of their own, and a handle torn down while one runs is closed by the
// last transfer to end.
#include "connection/usb_link.h"

#include "connection/c_boundary.h"
#include "connection/link_state.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <pthread.h>

libusb_device_handle* m_usb_handle = nullptr;
libusb_context* m_ctx = nullptr;
std::atomic<bool> m_bUsbThread{false};
std::thread m_threadUSB;
libusb_hotplug_callback_handle usb_left_handle = 0;

namespace {

constexpr uint8_t kPrinterClass = 7;
constexpr uint8_t kBulkTransfer = LIBUSB_TRANSFER_TYPE_BULK;
constexpr int kClaimedInterface = 0;
constexpr unsigned int kDrainTimeoutMs = 10;
constexpr unsigned int kRequestTimeoutMs = 2000;
constexpr const char* kEventThreadName = "orvel-usb-event"; // 15 characters at most
constexpr const char* kRegisterFailed = "Error to register usb left callback";

uint16_t Low16(int value) {
    return static_cast<uint16_t>(value & 0xFFFF);
}

void ReleaseAndClose(libusb_device_handle* handle) {
    libusb_release_interface(handle, kClaimedInterface); // a departed device refuses it
    libusb_close(handle);
}

// Holds the open handle for the length of one exchange, so it cannot be closed under it.
class TransferGuard {
  public:
    TransferGuard() : transfers_(CurrentLink().usbTransfers) {
        std::lock_guard<std::mutex> lock(transfers_.lock);
        handle_ = CurrentLink().m_usb_handle;
        if (handle_ != nullptr) ++transfers_.running;
    }
    ~TransferGuard() {
        if (handle_ == nullptr) return;
        libusb_device_handle* toClose = nullptr;
        {
            std::lock_guard<std::mutex> lock(transfers_.lock);
            if (--transfers_.running == 0 && transfers_.closeWhenIdle != nullptr) {
                std::swap(toClose, transfers_.closeWhenIdle);
                transfers_.closing = true;
            }
        }
        if (toClose == nullptr) return;
        // Closed outside the lock: libusb_close waits for the event handler, which may be
        // running the unplug callback that wants this lock.
        ReleaseAndClose(toClose);
        std::lock_guard<std::mutex> lock(transfers_.lock);
        transfers_.closing = false;
        transfers_.closeDone.notify_all();
    }
    TransferGuard(const TransferGuard&) = delete;
    TransferGuard& operator=(const TransferGuard&) = delete;

    libusb_device_handle* handle() const { return handle_; }

  private:
    UsbTransfers& transfers_;
    libusb_device_handle* handle_;
};

int BulkTransfer(libusb_device_handle* handle, unsigned char endpoint, void* data, int length,
                 int* transferred, unsigned int timeoutMs) {
    *transferred = 0;
    return libusb_bulk_transfer(handle, endpoint, static_cast<unsigned char*>(data), length,
                                transferred, timeoutMs);
}

void WaitForDeferredClose() {
    UsbTransfers& transfers = CurrentLink().usbTransfers;
    std::unique_lock<std::mutex> lock(transfers.lock);
    transfers.closeDone.wait(
        lock, [&transfers] { return transfers.closeWhenIdle == nullptr && !transfers.closing; });
}

void StopWatcher() {
    if (CurrentLink().m_bUsbThread.exchange(false))
        libusb_hotplug_deregister_callback(CurrentLink().m_ctx, CurrentLink().usb_left_handle);
}

void StartWatcher() {
    int registered = libusb_hotplug_register_callback(
        CurrentLink().m_ctx, LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT, static_cast<libusb_hotplug_flag>(0),
        Low16(CurrentLink().m_iVID), Low16(CurrentLink().m_iPID), LIBUSB_HOTPLUG_MATCH_ANY,
        usb_left_callback, CurrentPrinterToken(), &CurrentLink().usb_left_handle);
    if (registered != LIBUSB_SUCCESS) {
        printf("%s\n", kRegisterFailed);
        fflush(stdout);
        return;
    }
    CurrentLink().m_bUsbThread = true;
    const bool started = Guarded(false, [] {
        CurrentLink().m_threadUSB = std::thread(thread_handle, CurrentPrinterToken());
        pthread_setname_np(CurrentLink().m_threadUSB.native_handle(), kEventThreadName);
        return true;
    });
    if (!started) StopWatcher(); // no thread: the link stays open, unwatched
}

int ClaimInterfaceZero(libusb_device_handle* handle) {
    libusb_set_auto_detach_kernel_driver(handle, 1);
    int claimed = libusb_claim_interface(handle, kClaimedInterface);
    if (claimed < 0 && libusb_detach_kernel_driver(handle, kClaimedInterface) >= 0)
        claimed = libusb_claim_interface(handle, kClaimedInterface);
    return claimed;
}

} // namespace

bool match_with_endpoint(const libusb_interface_descriptor* setting, userDevice* user) {
    bool sawIn = false;
    bool sawOut = false;
    for (int i = 0; i < setting->bNumEndpoints; ++i) {
        const libusb_endpoint_descriptor& endpoint = setting->endpoint[i];
        if ((endpoint.bmAttributes & 0x03) != user->transfer_type) continue;
        if (endpoint.bEndpointAddress & LIBUSB_ENDPOINT_IN) {
            user->in_endpoint = endpoint.bEndpointAddress;
            sawIn = true;
        } else {
            user->out_endpoint = endpoint.bEndpointAddress;
            sawOut = true;
        }
    }
    return sawIn && sawOut;
}

int get_device_descriptor(libusb_device_descriptor* descriptor, userDevice* user) {
    libusb_device** list = nullptr;
    ssize_t count = libusb_get_device_list(CurrentLink().m_ctx, &list);
    if (count < 0) return static_cast<int>(count);
    for (ssize_t i = 0; i < count; ++i) {
        if (libusb_get_device_descriptor(list[i], descriptor) < 0) break;
        if (descriptor->idVendor == user->vendor_id && descriptor->idProduct == user->product_id) {
            user->device = list[i];
            user->device_list = list;
            return 0;
        }
    }
    libusb_free_device_list(list, 1);
    return LIBUSB_ERROR_NOT_FOUND;
}

int get_device_endpoint(libusb_device_descriptor* descriptor, userDevice* user) {
    for (uint8_t index = 0; index < descriptor->bNumConfigurations; ++index) {
        libusb_config_descriptor* config = nullptr;
        if (libusb_get_config_descriptor(user->device, index, &config) < 0) return -1;
        bool found = false;
        for (int i = 0; i < config->bNumInterfaces && !found; ++i) {
            const libusb_interface& interface = config->interface[i];
            for (int alt = 0; alt < interface.num_altsetting && !found; ++alt) {
                const libusb_interface_descriptor& setting = interface.altsetting[alt];
                found = setting.bInterfaceClass == user->interface_class &&
                        match_with_endpoint(&setting, user);
            }
        }
        libusb_free_config_descriptor(config);
        if (found) return 0;
    }
    return -2;
}

int GetUsbEndpointAddress(int vendor, int product, unsigned char* inEndpoint,
                          unsigned char* outEndpoint) {
    userDevice user{};
    user.vendor_id = Low16(vendor);
    user.product_id = Low16(product);
    user.interface_class = kPrinterClass;
    user.transfer_type = kBulkTransfer;
    libusb_device_descriptor descriptor{};
    if (get_device_descriptor(&descriptor, &user) != 0) return -1;
    int found = get_device_endpoint(&descriptor, &user);
    libusb_free_device_list(user.device_list, 1);
    if (found != 0) return -1;
    *inEndpoint = user.in_endpoint;
    *outEndpoint = user.out_endpoint;
    return 0;
}

int deInit() {
    libusb_device_handle* handle = nullptr;
    UsbTransfers& transfers = CurrentLink().usbTransfers;
    {
        std::lock_guard<std::mutex> lock(transfers.lock);
        if (CurrentLink().m_usb_handle == nullptr) return 0;
        handle = CurrentLink().m_usb_handle;
        CurrentLink().m_usb_handle = nullptr;
        SetLinkPort(0);
        if (transfers.running > 0) {
            transfers.closeWhenIdle = handle; // the last transfer to end closes it
            handle = nullptr;
        }
    }
    StopWatcher();
    if (handle != nullptr) ReleaseAndClose(handle);
    return 0;
}

// The printer whose link left is the one the callback was registered for (user data), whichever
// thread libusb runs it on.
int LIBUSB_CALL usb_left_callback(libusb_context*, libusb_device* device, libusb_hotplug_event,
                                  void* printer) {
    Guarded([device, printer] { // nothing may unwind through libusb
        PrinterScope scope(printer);
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(device, &descriptor) == 0 &&
            descriptor.idVendor == Low16(CurrentLink().m_iVID) &&
            descriptor.idProduct == Low16(CurrentLink().m_iPID))
            deInit();
    });
    return 0;
}

void* thread_handle(void* printer) {
    PrinterScope scope(printer);
    while (CurrentLink().m_bUsbThread)
        libusb_handle_events_completed(CurrentLink().m_ctx, nullptr);
    return nullptr;
}

int OpenUsbLink() {
    deInit();
    if (CurrentLink().m_ctx == nullptr && libusb_init(&CurrentLink().m_ctx) != 0) {
        CurrentLink().m_ctx = nullptr;
        return 1;
    }
    if (GetUsbEndpointAddress(CurrentLink().m_iVID, CurrentLink().m_iPID,
                              &CurrentLink().m_bInEndpointAddress,
                              &CurrentLink().m_bOutEndpointAddress) != 0)
        return 1;
    libusb_device_handle* handle = libusb_open_device_with_vid_pid(
        CurrentLink().m_ctx, Low16(CurrentLink().m_iVID), Low16(CurrentLink().m_iPID));
    if (handle == nullptr) return 1;
    int claimed = ClaimInterfaceZero(handle);
    {
        // A failed claim keeps the handle for SetClose; the link stays marked closed.
        std::lock_guard<std::mutex> lock(CurrentLink().usbTransfers.lock);
        CurrentLink().m_usb_handle = handle;
        if (claimed >= 0) SetLinkPort(1);
    }
    if (claimed < 0) return 1;
    StartWatcher();
    return 0;
}

void CloseUsbLink() {
    deInit();
    WaitForDeferredClose(); // a transfer still running on the old handle closes it
    if (CurrentLink().m_threadUSB.joinable()) CurrentLink().m_threadUSB.join();
    if (CurrentLink().m_ctx != nullptr) {
        libusb_exit(CurrentLink().m_ctx);
        CurrentLink().m_ctx = nullptr;
    }
    SetLinkPort(0);
}

int UsbWrite(char* data, int len) {
    TransferGuard guard;
    if (guard.handle() == nullptr) return 1;
    int sent = 0;
    return BulkTransfer(guard.handle(), CurrentLink().m_bOutEndpointAddress, data, len, &sent,
                        static_cast<unsigned int>(CurrentLink().m_Timeout)) < 0
               ? 1
               : 0;
}

int UsbRequest(char* request, int requestLen, char* reply, int size) {
    TransferGuard guard;
    libusb_device_handle* handle = guard.handle();
    if (handle == nullptr) return -1;
    int count = 0;
    // A reply that arrived late for an earlier request is read and dropped.
    BulkTransfer(handle, CurrentLink().m_bInEndpointAddress, CurrentLink().m_b_recv,
                 sizeof CurrentLink().m_b_recv, &count, kDrainTimeoutMs);
    if (BulkTransfer(handle, CurrentLink().m_bOutEndpointAddress, request, requestLen, &count,
                     kRequestTimeoutMs) < 0)
        return -1;
    if (BulkTransfer(handle, CurrentLink().m_bInEndpointAddress, reply, size, &count,
                     static_cast<unsigned int>(CurrentLink().m_Timeout)) < 0)
        return -1;
    return count;
}

int UsbReadSome(char* data, int size, unsigned int timeoutMs) {
    TransferGuard guard;
    if (guard.handle() == nullptr) return -1;
    int count = 0;
    const int result = BulkTransfer(guard.handle(), CurrentLink().m_bInEndpointAddress, data, size,
                                    &count, timeoutMs > 0 ? timeoutMs : 1);
    if (result < 0 && result != LIBUSB_ERROR_TIMEOUT) return -1;
    return count;
}
