// An emulated USB printer that the real libusb talks to, through umockdev: a device in a
// testbed sysfs with the descriptors given, whose usbfs ioctls (claims, driver detach, URBs)
// are answered here. OUT transfers are recorded; IN transfers are answered from replies queued
// by the test or triggered by a request. Link the test binary with umockdev's preload library
// first (-Wl,--no-as-needed -lumockdev-preload) and create the printer (or UsbTestbedReady())
// before anything initialises libusb.
#ifndef ORVEL_TESTS_USB_EMULATED_PRINTER_H
#define ORVEL_TESTS_USB_EMULATED_PRINTER_H

#include "escpos_bytes.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One interface setting: its class and endpoints (address, attributes: 2 bulk, 3 interrupt).
struct UsbSettingLayout {
    uint8_t interfaceNumber;
    uint8_t alternate;
    uint8_t interfaceClass;
    std::vector<std::pair<uint8_t, uint8_t>> endpoints;
};
using UsbConfigLayout = std::vector<UsbSettingLayout>;

// Hex text of a device descriptor for vendor/product followed by the configurations.
std::string UsbDescriptorsHex(uint16_t vendor, uint16_t product,
                              const std::vector<UsbConfigLayout>& configs);
// The usual printer: one configuration, interface 0 of class 7 with bulk OUT 0x01, IN 0x82.
std::string PrinterDescriptorsHex(uint16_t product = 0x2013);

// Makes sure the process-wide testbed exists (it must before the first libusb_init).
void UsbTestbedReady();

class EmulatedUsbPrinter {
  public:
    // Who holds interface 0 when the SDK claims it.
    enum class Holder {
        kNobody,
        kKernelDriver,              // taken over by libusb's disconnect-and-claim
        kKernelDriverRefusingClaim, // disconnect-and-claim refused until an explicit detach
        kOtherProgram,              // another usbfs user: nothing can take it
    };
    // What happens to URBs still waiting when the device leaves.
    enum class OnUnplug { kFailPending, kKeepPending };

    // Plugged in at once, as device deviceNumber (2-127) of bus 1: several printers at once
    // take different numbers. Close every libusb handle on it (SetClose) before destroying it.
    explicit EmulatedUsbPrinter(const std::string& descriptorsHex = PrinterDescriptorsHex(),
                                int deviceNumber = 2);
    ~EmulatedUsbPrinter();
    EmulatedUsbPrinter(const EmulatedUsbPrinter&) = delete;
    EmulatedUsbPrinter& operator=(const EmulatedUsbPrinter&) = delete;

    void plug();
    // The "remove" uevent, then the device goes; waiting URBs fail (or wait, kKeepPending).
    void unplug(OnUnplug urbs = OnUnplug::kFailPending);
    // Completes every waiting URB with the "device gone" status.
    void failPendingUrbs();

    void setHolder(Holder holder);
    bool kernelDriverAttached() const;

    // OUT bytes received so far, in order.
    Bytes received() const;
    bool waitForBytes(size_t count, int timeoutMs = 5000) const;
    void clear();
    // Each OUT URB of exactly these bytes makes reply ready for the next IN URB.
    void answer(const Bytes& request, const Bytes& reply);
    // A reply that is ready now (an empty one is a zero-length packet).
    void queueReply(const Bytes& reply);
    // OUT URBs stay waiting (until libusb cancels them at its timeout).
    void stallWrites(bool stall);

    // Counters and a log of usbfs operations ("claim", "disconnect-claim", "detach", ...).
    int submittedUrbs() const;
    int waitingUrbs() const;
    int openFiles() const;
    std::vector<std::string> operations() const;
    bool waitUntilWaitingUrbs(int count, int timeoutMs = 5000) const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

#endif
