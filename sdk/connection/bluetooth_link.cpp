// Finding the printer by its Bluetooth device name and connecting to its RFCOMM channel 1.
#include "connection/bluetooth_link.h"

#include "connection/link_state.h"

#include <bluetooth/bluetooth.h>
#include <bluetooth/hci.h>
#include <bluetooth/hci_lib.h>
#include <bluetooth/rfcomm.h>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kInquiryLength = 8; // units of 1.28 s
constexpr int kMostResponses = 255;
constexpr int kNameSize = 248;
constexpr int kNameTimeout = 0; // the library's own wait
constexpr uint8_t kPrinterChannel = 1;
constexpr char kUnreadableName[] = "[unknown]";
constexpr char kAdapterMessage[] = "opening socket";
constexpr char kInquiryMessage[] = "hci_inquiry";
constexpr char kConnectMessage[] = " failed to connect the device!";

// Fills devices with those in range, in the order the adapter reports them; returns how many
// (none when the inquiry fails).
int InquireDevices(int adapter, std::vector<inquiry_info>& devices) {
    inquiry_info* results = devices.data();
    int count =
        hci_inquiry(adapter, kInquiryLength, kMostResponses, nullptr, &results, IREQ_CACHE_FLUSH);
    if (count < 0) {
        perror(kInquiryMessage);
        return 0;
    }
    return count < kMostResponses ? count : kMostResponses;
}

// The device's name, or "[unknown]" when it cannot be read.
void ReadDeviceName(int hci, const bdaddr_t& address, char (&name)[kNameSize]) {
    memset(name, 0, sizeof name);
    if (hci_read_remote_name(hci, &address, kNameSize, name, kNameTimeout) < 0)
        snprintf(name, sizeof name, "%s", kUnreadableName);
    name[kNameSize - 1] = '\0'; // a name that fills the buffer carries no terminator
}

// Address of the first device whose whole name equals wanted; all zero when none does.
bdaddr_t FindDeviceNamed(int hci, const inquiry_info* devices, int count, const char* wanted) {
    bdaddr_t chosen{};
    if (wanted == nullptr || wanted[0] == '\0') return chosen; // an unset name matches nothing
    for (int i = 0; i < count; ++i) {
        const inquiry_info& device = devices[i];
        char addressText[18];
        ba2str(&device.bdaddr, addressText);
        char name[kNameSize];
        ReadDeviceName(hci, device.bdaddr, name);
        if (strcmp(name, wanted) == 0) {
            str2ba(addressText, &chosen);
            break;
        }
    }
    return chosen;
}

// Connects an RFCOMM socket into m_DevPort; a socket that does not connect is closed again
// (m_DevPort -1), so a failed SetInit leaves nothing open.
int ConnectChannel(const bdaddr_t& address) {
    CurrentLink().m_DevPort =
        KeepAboveStandardStreams(socket(AF_BLUETOOTH, SOCK_STREAM | SOCK_CLOEXEC, BTPROTO_RFCOMM));
    if (CurrentLink().m_DevPort < 0) {
        CurrentLink().m_DevPort = -1;
        return 1;
    }
    sockaddr_rc target{};
    target.rc_family = AF_BLUETOOTH;
    target.rc_bdaddr = address;
    target.rc_channel = kPrinterChannel;
    if (connect(CurrentLink().m_DevPort, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0)
        return 0;
    close(CurrentLink().m_DevPort);
    CurrentLink().m_DevPort = -1;
    return 1;
}

} // namespace

int connectBluetooth() {
    std::vector<inquiry_info> devices(kMostResponses); // allocated before anything is opened
    int adapter = hci_get_route(nullptr);
    int hci = adapter < 0 ? -1 : hci_open_dev(adapter);
    if (hci < 0) {
        perror(kAdapterMessage);
        return 1;
    }
    int count = InquireDevices(adapter, devices);
    bdaddr_t address = FindDeviceNamed(hci, devices.data(), count, CurrentLink().m_cDevName);
    hci_close_dev(hci);
    if (ConnectChannel(address) == 0) return 0;
    printf("%s\n", kConnectMessage);
    fflush(stdout);
    return 1;
}
