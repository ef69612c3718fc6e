/*
 * Emulates a USB printer inside a umockdev testbed by answering the usbfs ioctls that libusb sends
 * to the device node. An ioctl reaches Handle, which works on the shared state under one mutex and
 * ends in Finish, where queued replies are matched to waiting IN URBs before the client gets its
 * result. The device node is a FIFO whose fill level tells libusb's poll whether a URB can be
 * reaped. Tests steer and inspect the same state through the public methods, which take the same
 * mutex. A device can be unplugged and plugged in again, which gives it a new FIFO and a new ioctl
 * handler.
 */
#include "usb_emulated_printer.h"

#include <umockdev.h>

#include <linux/usbdevice_fs.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Device number n of bus 1 is at port 1-(n-1) of the root hub.
std::string SysPathOf(int deviceNumber) {
    return "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(deviceNumber - 1);
}

std::string NumberText(int deviceNumber) {
    // Room for three digits and the terminator: device 2 gives "002".
    char text[4];
    snprintf(text, sizeof text, "%03d", deviceNumber);
    return text;
}

constexpr uint32_t kCapabilities =
    USBDEVFS_CAP_ZERO_PACKET | USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM;
constexpr int kDeviceGoneStatus = -ESHUTDOWN; // what the kernel gives URBs killed by an unplug
// Both the capacity requested for the FIFO and the size of the block that fills it, so one write
// is enough to make it unwritable.
constexpr int kPipeSize = 4096;

UMockdevTestbed* Testbed() {
    // One testbed serves all emulated printers and lives until the process ends. If the
    // initialiser throws, the static stays unset and the next call tries again.
    static UMockdevTestbed* testbed = [] {
        UMockdevTestbed* created = umockdev_testbed_new();
        if (!umockdev_in_mock_environment())
            throw std::runtime_error("umockdev preload library not loaded");
        return created;
    }();
    return testbed;
}

// Two lower-case digits per value, low byte only: 0x19 and 0x05 append "1905".
void AppendHex(std::string& out, std::initializer_list<unsigned> bytes) {
    char text[3];
    for (unsigned byte : bytes) {
        snprintf(text, sizeof text, "%02x", byte & 0xFF);
        out += text;
    }
}

// The settings are written first, because the header in front of them carries the interface count
// and the total length.
std::string ConfigHex(const UsbConfigLayout& config, uint8_t value) {
    std::string body;
    uint8_t interfaces = 0;
    int total = 9;
    for (const UsbSettingLayout& setting : config) {
        // Alternate settings belong to an interface that is already counted, so only alternate 0
        // adds one.
        if (setting.alternate == 0) ++interfaces;
        // 9 bytes per interface descriptor and 7 per endpoint: one setting with two endpoints
        // gives 9 + 9 + 14 = 32, written low byte first as 20 00.
        total += 9 + 7 * static_cast<int>(setting.endpoints.size());
        AppendHex(body, {9, 4, setting.interfaceNumber, setting.alternate,
                         static_cast<unsigned>(setting.endpoints.size()), setting.interfaceClass, 1,
                         2, 0});
        for (auto [address, attributes] : setting.endpoints)
            AppendHex(body, {7, 5, address, attributes, 0x40, 0, 0});
    }
    std::string head;
    AppendHex(head, {9, 2, static_cast<unsigned>(total & 0xFF), static_cast<unsigned>(total >> 8),
                     interfaces, value, 0, 0xC0, 0x32});
    return head + body;
}

} // namespace

// Device descriptor first, then the configurations. 16-bit fields go low byte first, so vendor
// 0x0519 becomes "1905".
std::string UsbDescriptorsHex(uint16_t vendor, uint16_t product,
                              const std::vector<UsbConfigLayout>& configs) {
    std::string hex;
    AppendHex(hex,
              {18, 1, 0x00, 0x02, 0, 0, 0, 0x40, vendor & 0xFFu, static_cast<unsigned>(vendor >> 8),
               product & 0xFFu, static_cast<unsigned>(product >> 8), 0x00, 0x01, 1, 2, 3,
               static_cast<unsigned>(configs.size())});
    // Configurations are numbered from 1, since value 0 means "not configured" in USB. The first
    // one therefore matches the bConfigurationValue=1 that plug() reports.
    uint8_t value = 1;
    for (const UsbConfigLayout& config : configs)
        hex += ConfigHex(config, value++);
    return hex;
}

std::string PrinterDescriptorsHex(uint16_t product) {
    // A single printer-class interface (class 7) with bulk endpoints 0x01 (OUT) and 0x82 (IN): 18
    // + 32 bytes, or 100 hex digits.
    return UsbDescriptorsHex(0x0519, product, {{{0, 0, 7, {{0x01, 2}, {0x82, 2}}}}});
}

void UsbTestbedReady() {
    // Creates the testbed now, so a missing preload library throws here rather than at the first
    // printer.
    Testbed();
}

// The state behind the printer. Handle and Connected lock the mutex themselves; the other
// non-static methods expect it to be held already. A request handler must reach Finish exactly
// once on every path, because that is what completes the client's ioctl.
struct EmulatedUsbPrinter::Impl {
    // One submitted transfer. It holds a reference to each of its three objects, but copying the
    // struct takes no new ones, so Release must run once per transfer and not once per copy.
    struct Urb {
        UMockdevIoctlClient* client;
        UMockdevIoctlData* urb;    // our reference to the client's struct usbdevfs_urb
        UMockdevIoctlData* buffer; // and to its data buffer (null for zero length)
        bool in;
        bool done = false;
        int status = 0;
        int actual = 0;
    };

    std::string descriptors;
    int deviceNumber = 2;
    std::string sysPath; // the device in the testbed's sysfs
    std::string devNode; // its usbfs node
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    UMockdevIoctlBase* handler = nullptr;
    int readiness = -1; // the FIFO that is the device node: empty = a URB can be reaped
    bool plugged = false;
    Holder holder = Holder::kNobody;
    bool driverAttached = false;
    // Only compared, never dereferenced. The reference is held in clients, and Purge clears this
    // pointer before dropping that reference.
    UMockdevIoctlClient* claimedBy = nullptr;
    bool stallWrites = false;
    // In order of submission. An entry stays here, even when done, until its client reaps it or
    // closes the file.
    std::vector<Urb> urbs;
    // Replies that no IN URB has taken yet, oldest first.
    std::deque<Bytes> replies;
    std::vector<std::pair<Bytes, Bytes>> answers;
    Bytes received;
    int submitted = 0;
    std::vector<UMockdevIoctlClient*> clients; // open files, oldest first
    std::vector<std::string> log;

    // Keeps the FIFO empty (libusb sees POLLOUT) exactly while some URB is ready to reap.
    void UpdateReadiness() {
        bool reapable = false;
        for (const Urb& urb : urbs)
            reapable = reapable || urb.done;
        char page[kPipeSize];
        int queued = 0;
        // The number of bytes in the FIFO tells its present state, so the FIFO is touched only
        // when that state has to change.
        ioctl(readiness, FIONREAD, &queued);
        if (reapable && queued > 0) {
            ssize_t drained = read(readiness, page, sizeof page);
            (void)drained;
        } else if (!reapable && queued == 0) {
            // A full block leaves no room in the pipe, so poll stops reporting POLLOUT and libusb
            // sleeps.
            memset(page, 0, sizeof page);
            ssize_t filled = write(readiness, page, sizeof page);
            (void)filled;
        }
    }

    // Gives the oldest reply to the oldest waiting IN URB, one reply per URB. A reply longer than
    // the buffer is cut and its rest dropped: 5 bytes into a 2-byte buffer give actual = 2, and
    // the next URB starts with the next reply.
    void FillInUrbs() {
        for (Urb& urb : urbs) {
            if (urb.done || !urb.in || replies.empty()) continue;
            Bytes reply = replies.front();
            replies.pop_front();
            int room = urb.buffer ? urb.buffer->data_len : 0;
            int count = std::min(room, static_cast<int>(reply.size()));
            if (count > 0) memcpy(urb.buffer->data, reply.data(), count);
            urb.actual = count;
            urb.status = 0;
            urb.done = true;
        }
    }

    void Release(Urb& urb) {
        if (urb.buffer) g_object_unref(urb.buffer);
        g_object_unref(urb.urb);
        g_object_unref(urb.client);
    }

    // The common end of the request handlers. Replies and readiness are settled before the client
    // is completed, so when its ioctl returns, a poll on the node already shows the new state.
    void Finish(UMockdevIoctlClient* client, long result, int error) {
        FillInUrbs();
        UpdateReadiness();
        changed.notify_all();
        umockdev_ioctl_client_complete(client, result, error);
    }

    // Gives the local copy of the struct that the ioctl argument points to, or null if it cannot
    // be read. The pointer is good only while the request's argument exists.
    void* Resolve(UMockdevIoctlClient* client, size_t size) {
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, size, nullptr);
        if (data == nullptr) return nullptr;
        void* local = data->data;
        g_object_unref(data); // the argument keeps its resolved child
        return local;
    }

    // An OUT transfer is recorded and normally done at once. An IN transfer waits in urbs until a
    // reply arrives, or is filled by Finish right away if one is already queued.
    void Submit(UMockdevIoctlClient* client) {
        if (!plugged) return Finish(client, -1, ENODEV);
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        UMockdevIoctlData* urbData =
            umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
        if (urbData == nullptr) return Finish(client, -1, EFAULT);
        auto* urb = reinterpret_cast<usbdevfs_urb*>(urbData->data);
        UMockdevIoctlData* buffer = nullptr;
        if (urb->buffer_length > 0)
            buffer = umockdev_ioctl_data_resolve(urbData, offsetof(usbdevfs_urb, buffer),
                                                 static_cast<size_t>(urb->buffer_length), nullptr);
        // The entry takes over the references from the two resolve calls and adds its own to the
        // client. Bit 7 of the endpoint address is the direction: 0x82 is IN, 0x01 is OUT.
        Urb entry{static_cast<UMockdevIoctlClient*>(g_object_ref(client)), urbData, buffer,
                  (urb->endpoint & 0x80) != 0};
        ++submitted;
        char line[64];
        snprintf(line, sizeof line, "submit %02x %d", urb->endpoint, urb->buffer_length);
        log.push_back(line);
        if (!entry.in) {
            Bytes bytes;
            if (buffer) bytes.assign(buffer->data, buffer->data + buffer->data_len);
            received.insert(received.end(), bytes.begin(), bytes.end());
            // A request matches only if it is the whole transfer: one split over two URBs, or sent
            // together with other bytes, gets no reply.
            for (const auto& [request, reply] : answers)
                if (request == bytes) replies.push_back(reply);
            // A stalled write still counts as received and still triggers its answer; only its
            // completion is held back.
            if (!stallWrites) {
                entry.done = true;
                entry.actual = static_cast<int>(bytes.size());
            }
        }
        urbs.push_back(entry);
        Finish(client, 0, 0);
    }

    void Reap(UMockdevIoctlClient* client) {
        // Done URBs are handed out in order of submission and only to the file that submitted
        // them. This works after an unplug too, so a client can collect its failed transfers.
        FillInUrbs();
        for (size_t i = 0; i < urbs.size(); ++i) {
            Urb& urb = urbs[i];
            if (urb.client != client || !urb.done) continue;
            auto* local = reinterpret_cast<usbdevfs_urb*>(urb.urb->data);
            local->status = urb.status;
            local->actual_length = urb.actual;
            UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
            UMockdevIoctlData* target = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
            // The client gets back the address of its own struct, which is how it recognises the
            // transfer.
            umockdev_ioctl_data_set_ptr(target, 0, urb.urb);
            g_object_unref(target);
            // The erase ends the life of the element that urb refers to. The copy carries the
            // references on until the request has been completed.
            Urb done = urb;
            urbs.erase(urbs.begin() + static_cast<long>(i));
            Finish(client, 0, 0);
            Release(done);
            return;
        }
        // With nothing to reap, EAGAIN means "try later" and ENODEV means the device is gone.
        Finish(client, -1, plugged ? EAGAIN : ENODEV);
    }

    void Discard(UMockdevIoctlClient* client) {
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        // The argument is the URB's address itself, so its value is compared with client_addr
        // instead of being resolved.
        uintptr_t address = 0;
        memcpy(&address, arg->data, sizeof address);
        for (Urb& urb : urbs) {
            if (urb.client != client || urb.urb->client_addr != address || urb.done) continue;
            // A discarded URB is not removed: it becomes reapable with -ENOENT, and the client
            // still has to reap it. One that is already done gives EINVAL.
            urb.done = true;
            urb.status = -ENOENT;
            log.push_back("discard");
            return Finish(client, 0, 0);
        }
        Finish(client, -1, EINVAL);
    }

    void DisconnectClaim(UMockdevIoctlClient* client) {
        log.push_back("disconnect-claim");
        if (!plugged) return Finish(client, -1, ENODEV);
        // Claiming again from the same file succeeds and changes nothing.
        if (claimedBy == client) return Finish(client, 0, 0);
        if (holder == Holder::kOtherProgram || claimedBy != nullptr)
            return Finish(client, -1, EBUSY);
        // Only this combined call is refused here. Detaching through DriverControl and then
        // calling Claim still works, which lets a test exercise that second route.
        if (driverAttached && holder == Holder::kKernelDriverRefusingClaim)
            return Finish(client, -1, EBUSY);
        driverAttached = false;
        claimedBy = client;
        Finish(client, 0, 0);
    }

    void Claim(UMockdevIoctlClient* client) {
        log.push_back("claim");
        if (!plugged) return Finish(client, -1, ENODEV);
        // Unlike DisconnectClaim, a plain claim does not push the kernel driver out; it has to be
        // detached first.
        if (holder == Holder::kOtherProgram || driverAttached ||
            (claimedBy != nullptr && claimedBy != client))
            return Finish(client, -1, EBUSY);
        claimedBy = client;
        Finish(client, 0, 0);
    }

    void ReleaseInterface(UMockdevIoctlClient* client) {
        log.push_back("release");
        if (!plugged) return Finish(client, -1, ENODEV);
        if (claimedBy != client) return Finish(client, -1, EINVAL);
        // The kernel driver does not come back by itself; that takes a separate USBDEVFS_CONNECT.
        claimedBy = nullptr;
        Finish(client, 0, 0);
    }

    void GetDriver(UMockdevIoctlClient* client) {
        auto* query = static_cast<usbdevfs_getdriver*>(Resolve(client, sizeof(usbdevfs_getdriver)));
        if (!plugged) return Finish(client, -1, ENODEV);
        // An attached driver is named first; any claim, including the caller's own, reads as
        // "usbfs". With neither, the answer is ENODATA.
        const char* name = driverAttached                                              ? "usblp"
                           : (claimedBy != nullptr || holder == Holder::kOtherProgram) ? "usbfs"
                                                                                       : nullptr;
        if (name == nullptr) return Finish(client, -1, ENODATA);
        snprintf(query->driver, sizeof query->driver, "%s", name);
        Finish(client, 0, 0);
    }

    // USBDEVFS_IOCTL wraps a second request code, here detaching or reattaching the kernel driver.
    void DriverControl(UMockdevIoctlClient* client) {
        auto* command = static_cast<usbdevfs_ioctl*>(Resolve(client, sizeof(usbdevfs_ioctl)));
        if (!plugged) return Finish(client, -1, ENODEV);
        if (command->ioctl_code == static_cast<int>(USBDEVFS_DISCONNECT)) {
            log.push_back("detach");
            if (!driverAttached) return Finish(client, -1, ENODATA);
            driverAttached = false;
            return Finish(client, 0, 0);
        }
        if (command->ioctl_code == static_cast<int>(USBDEVFS_CONNECT)) {
            log.push_back("attach");
            // The driver returns only if the interface is free: an attach sent before the release
            // succeeds but leaves it detached.
            if (holder == Holder::kKernelDriver || holder == Holder::kKernelDriverRefusingClaim)
                driverAttached = claimedBy == nullptr;
            return Finish(client, 0, 0);
        }
        Finish(client, -1, ENOTTY);
    }

    void Handle(UMockdevIoctlClient* client) {
        std::lock_guard<std::mutex> lock(mutex);
        // Files closed since the last call go first, so that their claim cannot make a new
        // client's claim fail with EBUSY.
        Purge();
        unsigned long request = umockdev_ioctl_client_get_request(client);
        switch (request) {
        case USBDEVFS_GET_CAPABILITIES: {
            auto* caps = static_cast<uint32_t*>(Resolve(client, sizeof(uint32_t)));
            *caps = kCapabilities;
            return Finish(client, 0, 0);
        }
        case USBDEVFS_SUBMITURB:
            return Submit(client);
        // Both forms are served without waiting: when nothing is done, even REAPURB returns at
        // once with EAGAIN.
        case USBDEVFS_REAPURBNDELAY:
        case USBDEVFS_REAPURB:
            return Reap(client);
        case USBDEVFS_DISCARDURB:
            return Discard(client);
        case USBDEVFS_DISCONNECT_CLAIM:
            return DisconnectClaim(client);
        case USBDEVFS_CLAIMINTERFACE:
            return Claim(client);
        case USBDEVFS_RELEASEINTERFACE:
            return ReleaseInterface(client);
        case USBDEVFS_GETDRIVER:
            return GetDriver(client);
        case USBDEVFS_IOCTL:
            return DriverControl(client);
        default: {
            char line[64];
            // Logged so that a request this emulation does not know shows up in operations().
            snprintf(line, sizeof line, "unknown ioctl %lx", request);
            log.push_back(line);
            return Finish(client, -1, ENOTTY);
        }
        }
    }

    // A closed file loses its URBs and its claim, as with the kernel. umockdev notices the
    // close on its own thread; the client then reads as disconnected.
    void Purge() {
        // Both loops run backwards, so an erase does not shift entries that are still to be
        // visited.
        for (size_t c = clients.size(); c-- > 0;) {
            UMockdevIoctlClient* client = clients[c];
            if (umockdev_ioctl_client_get_connected(client)) continue;
            for (size_t i = urbs.size(); i-- > 0;) {
                if (urbs[i].client != client) continue;
                Release(urbs[i]);
                urbs.erase(urbs.begin() + static_cast<long>(i));
            }
            if (claimedBy == client) claimedBy = nullptr;
            log.push_back("close");
            g_object_unref(client);
            clients.erase(clients.begin() + static_cast<long>(c));
        }
        // Dropping a closed file's done URBs may leave nothing to reap, so the FIFO may have to be
        // filled again.
        UpdateReadiness();
    }

    void Connected(UMockdevIoctlClient* client) {
        std::lock_guard<std::mutex> lock(mutex);
        Purge();
        // Our own reference keeps the client object valid after the file is closed, until Purge
        // has cleaned up after it.
        clients.push_back(static_cast<UMockdevIoctlClient*>(g_object_ref(client)));
        log.push_back("open");
        changed.notify_all();
    }

    static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
        static_cast<Impl*>(self)->Handle(client);
        // TRUE tells umockdev that the request was taken; its result has already gone out through
        // Finish.
        return TRUE;
    }
    static void OnConnected(UMockdevIoctlBase*, UMockdevIoctlClient* c, gpointer self) {
        static_cast<Impl*>(self)->Connected(c);
    }
};

// The device number determines both paths, so printers that exist together need different numbers.
// Number 2 gives port 1-1 and /dev/bus/usb/001/002. The names must be set before plug(), which
// uses them.
EmulatedUsbPrinter::EmulatedUsbPrinter(const std::string& descriptorsHex, int deviceNumber)
    : impl_(std::make_unique<Impl>()) {
    impl_->descriptors = descriptorsHex;
    impl_->deviceNumber = deviceNumber;
    impl_->sysPath = SysPathOf(deviceNumber);
    impl_->devNode = "/dev/bus/usb/001/" + NumberText(deviceNumber);
    plug();
}

EmulatedUsbPrinter::~EmulatedUsbPrinter() {
    if (impl_->plugged) unplug();
    // The handler's callbacks hold a bare pointer to Impl, so it is detached before the state they
    // use is taken apart.
    umockdev_testbed_detach_ioctl(Testbed(), impl_->devNode.c_str(), nullptr);
    g_object_unref(impl_->handler);
    std::lock_guard<std::mutex> lock(impl_->mutex);
    for (Impl::Urb& urb : impl_->urbs)
        impl_->Release(urb);
    impl_->urbs.clear();
    for (UMockdevIoctlClient* client : impl_->clients)
        g_object_unref(client);
    close(impl_->readiness);
}

// Also serves to plug in again after unplug(). URBs, replies and the log are kept; the FIFO and
// the handler are replaced.
void EmulatedUsbPrinter::plug() {
    UMockdevTestbed* testbed = Testbed();
    const int number = impl_->deviceNumber;
    const std::string numberText = NumberText(number);
    // In this umockdev text, substr(4) drops "/sys" from the path. The minor number is one less
    // than the device number, so device 2 is 189:1.
    std::string description =
        "P: " + impl_->sysPath.substr(4) + "\nN: bus/usb/001/" + numberText +
        "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DEVNAME=" + impl_->devNode +
        "\nE: BUSNUM=001\nE: DEVNUM=" + numberText +
        "\nA: busnum=1\\n\nA: devnum=" + std::to_string(number) +
        "\\n\nA: dev=189:" + std::to_string(number - 1) +
        "\\n\nA: speed=12\\n\nA: bConfigurationValue=1\\n\nH: descriptors=" + impl_->descriptors +
        "\n";
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed, description.c_str(), &error))
        throw std::runtime_error(error ? error->message : "add_from_string failed");

    // The device node becomes a FIFO, so libusb's poll on it blocks until a URB is done.
    gchar* root = umockdev_testbed_get_root_dir(testbed);
    std::string node = std::string(root) + impl_->devNode;
    g_free(root);
    // The testbed has already put a node of its own at this path, and mkfifo fails if the name
    // exists.
    unlink(node.c_str());
    if (mkfifo(node.c_str(), 0666) != 0) throw std::runtime_error("mkfifo failed");
    if (impl_->handler != nullptr) {
        umockdev_testbed_detach_ioctl(testbed, impl_->devNode.c_str(), nullptr);
        g_object_unref(impl_->handler);
        impl_->handler = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        if (impl_->readiness >= 0) close(impl_->readiness);
        // O_RDWR opens both ends, so the open needs no peer and this one descriptor can both fill
        // and drain the FIFO.
        impl_->readiness = open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        fcntl(impl_->readiness, F_SETPIPE_SZ, kPipeSize);
        impl_->plugged = true;
        impl_->driverAttached = impl_->holder == Holder::kKernelDriver ||
                                impl_->holder == Holder::kKernelDriverRefusingClaim;
        // Fills the new, empty FIFO unless a URB is already done; otherwise libusb's poll would
        // report readiness with nothing to reap.
        impl_->UpdateReadiness();
    }
    impl_->handler = umockdev_ioctl_base_new();
    g_signal_connect(impl_->handler, "handle-ioctl", G_CALLBACK(Impl::OnIoctl), impl_.get());
    g_signal_connect(impl_->handler, "client-connected", G_CALLBACK(Impl::OnConnected),
                     impl_.get());
    if (!umockdev_testbed_attach_ioctl(testbed, impl_->devNode.c_str(), impl_->handler, &error))
        throw std::runtime_error(error ? error->message : "attach_ioctl failed");
    // Announced last, because a hot-plug listener may open the node at once and needs the FIFO and
    // the handler in place.
    umockdev_testbed_uevent(testbed, impl_->sysPath.c_str(), "add");
}

void EmulatedUsbPrinter::unplug(OnUnplug urbs) {
    UMockdevTestbed* testbed = Testbed();
    // In the other order no hot-plug callback fires.
    umockdev_testbed_uevent(testbed, impl_->sysPath.c_str(), "remove");
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        // From here on, submits and claims fail with ENODEV. The lock ends with this block, as
        // failPendingUrbs takes the same mutex.
        impl_->plugged = false;
    }
    umockdev_testbed_remove_device(testbed, impl_->sysPath.c_str());
    // Without kFailPending, the waiting URBs stay pending until failPendingUrbs is called, the
    // client discards them or the file is closed.
    if (urbs == OnUnplug::kFailPending) failPendingUrbs();
}

void EmulatedUsbPrinter::failPendingUrbs() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    for (Impl::Urb& urb : impl_->urbs) {
        if (urb.done) continue;
        urb.done = true;
        urb.status = kDeviceGoneStatus;
    }
    // This wakes a client blocked in poll so that it can reap the failures. The FIFO works through
    // its open descriptor even after the node is removed.
    impl_->UpdateReadiness();
    impl_->changed.notify_all();
}

void EmulatedUsbPrinter::setHolder(Holder holder) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->holder = holder;
    // Takes effect at once on a plugged device; otherwise plug() applies it. A claim that a client
    // already holds is left alone.
    impl_->driverAttached = impl_->plugged && (holder == Holder::kKernelDriver ||
                                               holder == Holder::kKernelDriverRefusingClaim);
}

bool EmulatedUsbPrinter::kernelDriverAttached() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->driverAttached;
}

Bytes EmulatedUsbPrinter::received() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->received;
}

bool EmulatedUsbPrinter::waitForBytes(size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    // Bytes that are already there count, so the wait may return at once. The count starts again
    // from zero after clear().
    return impl_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return impl_->received.size() >= count; });
}

void EmulatedUsbPrinter::clear() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Configured answers, queued replies and waiting URBs are kept.
    impl_->received.clear();
    impl_->log.clear();
    impl_->submitted = 0;
}

void EmulatedUsbPrinter::answer(const Bytes& request, const Bytes& reply) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Entries add up: configuring the same request twice queues both replies each time it arrives.
    impl_->answers.emplace_back(request, reply);
}

void EmulatedUsbPrinter::queueReply(const Bytes& reply) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->replies.push_back(reply);
    // An IN URB may already be waiting, and no ioctl would come along to fill it while the client
    // sleeps in poll.
    impl_->FillInUrbs();
    impl_->UpdateReadiness();
}

void EmulatedUsbPrinter::stallWrites(bool stall) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Applies to later submissions only. Writes already held back stay pending when this is
    // switched off.
    impl_->stallWrites = stall;
}

int EmulatedUsbPrinter::submittedUrbs() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // Both directions count, from the start or the last clear().
    return impl_->submitted;
}

int EmulatedUsbPrinter::waitingUrbs() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    int waiting = 0;
    // A URB that is done but not yet reaped no longer counts as waiting.
    for (const Impl::Urb& urb : impl_->urbs)
        waiting += urb.done ? 0 : 1;
    return waiting;
}

int EmulatedUsbPrinter::openFiles() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // A close is otherwise noticed only at the next ioctl or open, so it is looked for here before
    // counting.
    impl_->Purge();
    return static_cast<int>(impl_->clients.size());
}

std::vector<std::string> EmulatedUsbPrinter::operations() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // No Purge here: a "close" is listed only once a later ioctl, open or openFiles() call has
    // noticed it.
    return impl_->log;
}

bool EmulatedUsbPrinter::waitUntilWaitingUrbs(int count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    return impl_->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        // Counted here rather than through waitingUrbs(), which would lock the mutex that this
        // wait already holds.
        int waiting = 0;
        for (const Impl::Urb& urb : impl_->urbs)
            waiting += urb.done ? 0 : 1;
        return waiting >= count;
    });
}
