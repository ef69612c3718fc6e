/*
 * Defines functions under the names that libbluetooth and the C library use, notes the arguments
 * of a scripted call in calls, and answers from script. With realLibrary set, the call goes on to
 * the next definition instead. A scenario starts with ScriptAdapter, which resets both and closes
 * an untaken peer end. A link then forms in two steps: socket returns an unconnected descriptor,
 * and connect puts one end of a socket pair under that same number and leaves the other in peerEnd
 * for TakePeerEnd.
 */
#include "bluetooth_adapter_stand_in.h"

#include <bluetooth/bluetooth.h>
#include <bluetooth/hci.h>
#include <bluetooth/hci_lib.h>
#include <bluetooth/rfcomm.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

AdapterScript script;
AdapterLog calls;
int peerEnd = -1;
int hciSocket = -1;

// RTLD_NEXT searches the objects loaded after this one, so the lookup skips the function of the
// same name defined here; finding that one would make a forwarded call recurse without end.
template <typename Function>
Function* Real(const char* name) {
    void* found = dlsym(RTLD_NEXT, name);
    if (found == nullptr) {
        fprintf(stderr, "stand-in: no real %s\n", name);
        abort();
    }
    return reinterpret_cast<Function*>(found);
}

// Written out here rather than with libbluetooth's helpers, so that a byte-order slip in the
// SDK cannot cancel out against the same helper on this side: bdaddr_t holds the last pair first.
std::string AddressText(const bdaddr_t& address) {
    char text[18];
    snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", address.b[5], address.b[4],
             address.b[3], address.b[2], address.b[1], address.b[0]);
    return text;
}

// Pairs that sscanf cannot read stay 0. For "00:1B:DC:0F:2E:41", the first pair 0x00 goes to b[5]
// and the last, 0x41, to b[0].
bdaddr_t AddressOf(const std::string& text) {
    unsigned pairs[6] = {};
    sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x", &pairs[0], &pairs[1], &pairs[2], &pairs[3], &pairs[4],
           &pairs[5]);
    bdaddr_t address{};
    for (int i = 0; i < 6; ++i)
        address.b[5 - i] = static_cast<uint8_t>(pairs[i]);
    return address;
}

// Compares text exactly, so a scripted address must be in the upper-case, two-digit form that
// AddressText prints. The pointer refers into script.devices and holds only until the next
// ScriptAdapter.
const ScriptedDevice* DeviceAt(const std::string& address) {
    for (const ScriptedDevice& device : script.devices)
        if (device.address == address) return &device;
    return nullptr;
}

int Fail(int error) {
    errno = error;
    return -1;
}

// Resetting to -1 keeps a second call from closing a number that the system has since given to
// another file.
void ClosePeerEnd() {
    if (peerEnd >= 0) close(peerEnd);
    peerEnd = -1;
}

} // namespace

void ScriptAdapter(const AdapterScript& next) {
    script = next;
    calls = AdapterLog{};
    ClosePeerEnd();
}

const AdapterLog& AdapterCalls() {
    return calls;
}

// Clearing peerEnd passes ownership on: a later connect or ScriptAdapter then no longer closes the
// descriptor.
int TakePeerEnd() {
    int end = peerEnd;
    peerEnd = -1;
    return end;
}

extern "C" int hci_get_route(bdaddr_t* address) {
    if (script.realLibrary) return Real<int(bdaddr_t*)>("hci_get_route")(address);
    ++calls.routeCalls;
    calls.routeAddressNull = address == nullptr;
    return script.routeError != 0 ? Fail(script.routeError) : kStandInAdapter;
}

extern "C" int hci_open_dev(int adapter) {
    if (script.realLibrary) return Real<int(int)>("hci_open_dev")(adapter);
    calls.openedAdapter = adapter;
    if (script.openError != 0) return Fail(script.openError);
    // A real descriptor, so closing it works and a count of open descriptors notices when it is
    // left open.
    hciSocket = open("/dev/null", O_RDWR | O_CLOEXEC); // the SDK closes it with hci_close_dev
    return hciSocket;
}

extern "C" int hci_inquiry(int adapter, int length, int mostResponses, const uint8_t* lap,
                           inquiry_info** results, long flags) {
    if (script.realLibrary)
        return Real<int(int, int, int, const uint8_t*, inquiry_info**, long)>("hci_inquiry")(
            adapter, length, mostResponses, lap, results, flags);
    ++calls.inquiryCalls;
    calls.inquiryAdapter = adapter;
    calls.inquiryLength = length;
    calls.inquiryMostResponses = mostResponses;
    calls.inquiryLapNull = lap == nullptr;
    calls.inquiryFlags = flags;
    if (script.inquiryError != 0) return Fail(script.inquiryError);
    // With 300 scripted devices and a limit of 255, 255 are returned; a limit of 0 or less does
    // not cut the list. An allocated array has room for at least one entry, because calloc of zero
    // elements may return null.
    size_t count = script.devices.size();
    if (mostResponses > 0 && count > static_cast<size_t>(mostResponses)) count = mostResponses;
    // Like libbluetooth: the caller's array when it gives one, else a new one it frees.
    if (*results == nullptr)
        *results = static_cast<inquiry_info*>(calloc(count == 0 ? 1 : count, sizeof(inquiry_info)));
    for (size_t i = 0; i < count; ++i) {
        (*results)[i] = inquiry_info{};
        (*results)[i].bdaddr = AddressOf(script.devices[i].address);
    }
    return static_cast<int>(count);
}

extern "C" int hci_read_remote_name(int hci, const bdaddr_t* address, int length, char* name,
                                    int timeout) {
    if (script.realLibrary)
        return Real<int(int, const bdaddr_t*, int, char*, int)>("hci_read_remote_name")(
            hci, address, length, name, timeout);
    std::string text = AddressText(*address);
    calls.nameRequests.push_back(text);
    // Stays false once one request has used another descriptor, until the next ScriptAdapter.
    if (hci != hciSocket) calls.namesOnHciSocket = false;
    calls.nameLength = length;
    calls.nameTimeout = timeout;
    const ScriptedDevice* device = DeviceAt(text);
    if (device == nullptr || !device->nameReadable) return Fail(EIO);
    // A name of length bytes or more fills the buffer without a terminating zero, so the caller
    // has to end the string itself.
    strncpy(name, device->name.c_str(), static_cast<size_t>(length)); // as libbluetooth does
    return 0;
}

extern "C" int socket(int domain, int type, int protocol) noexcept {
    static auto* real = Real<int(int, int, int)>("socket");
    if (domain != AF_BLUETOOTH || script.realLibrary) return real(domain, type, protocol);
    ++calls.socketCalls;
    // Logged without the flag bits, so that the type compares equal to plain SOCK_STREAM; the
    // flags still apply to the socket returned below.
    calls.socketType = type & ~(SOCK_CLOEXEC | SOCK_NONBLOCK);
    calls.socketProtocol = protocol;
    if (script.socketError != 0) return Fail(script.socketError);
    // Unconnected, so writes fail until a connect replaces it with a linked end.
    return real(AF_UNIX, SOCK_STREAM | (type & (SOCK_CLOEXEC | SOCK_NONBLOCK)), 0);
}

extern "C" int connect(int descriptor, const sockaddr* address, socklen_t length) {
    static auto* real = Real<int(int, const sockaddr*, socklen_t)>("connect");
    if (address == nullptr || address->sa_family != AF_BLUETOOTH || script.realLibrary)
        return real(descriptor, address, length);
    ++calls.connectCalls;
    if (length < sizeof(sockaddr_rc)) return Fail(EINVAL);
    const auto* target = reinterpret_cast<const sockaddr_rc*>(address);
    calls.connectAddress = AddressText(target->rc_bdaddr);
    calls.connectChannel = target->rc_channel;
    const ScriptedDevice* device = DeviceAt(calls.connectAddress);
    if (device == nullptr) return Fail(EHOSTDOWN);
    if (device->connectError != 0) return Fail(device->connectError);
    if (target->rc_channel != 1) return Fail(ECONNREFUSED);
    int ends[2];
    if (socketpair(AF_UNIX, device->linkType | SOCK_CLOEXEC, 0, ends) != 0) return -1;
    // Replaces the unconnected socket in one step, so the caller's descriptor number stays valid
    // and now means the link.
    if (dup3(ends[0], descriptor, O_CLOEXEC) < 0) {
        close(ends[0]);
        close(ends[1]);
        return -1;
    }
    // A remaining second copy would keep the link open after the SDK closes its own, and the far
    // side would see no end of stream.
    close(ends[0]);
    ClosePeerEnd();
    peerEnd = ends[1];
    return 0;
}
