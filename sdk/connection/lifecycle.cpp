// Choosing, opening and closing the link.
#include "commands/command_send.h"
#include "commands/utf8_encoding.h"
#include "connection/bluetooth_link.h"
#include "connection/c_boundary.h"
#include "connection/link_state.h"
#include "connection/network_link.h"
#include "connection/serial_line.h"
#include "connection/usb_link.h"
#include "orvelprintsdk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kBluetoothWriteChunk = 8192;

void CloseDescriptor() {
    if (CurrentLink().m_DevPort > 0) {
        if (CurrentLink().m_bNetworkLink)
            CloseNetworkLink(CurrentLink().m_DevPort);
        else
            close(CurrentLink().m_DevPort);
        CurrentLink().m_DevPort = 0;
    }
    CurrentLink().m_bNetworkLink = false;
    CurrentLink().m_bWriteOnlyLink = false;
}

bool NamesFifo(const char* name) {
    struct stat info {};
    return stat(name, &info) == 0 && S_ISFIFO(info.st_mode);
}

bool IsFifo(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode);
}

// Opens the device named in m_cDevName into m_DevPort: never as a controlling terminal, never
// on descriptors 0-2, without waiting (a serial port without carrier would block the open),
// then blocking for writes. A FIFO is opened for writing only, which fails at once when no
// program reads it. *openFlags gets the file status flags it was opened with. False
// (m_DevPort -1) when it cannot be opened (a folder among others).
bool OpenLinkDevice(int* openFlags) {
    const char* name = CurrentLink().m_cDevName ? CurrentLink().m_cDevName : "";
    const bool fifo = NamesFifo(name);
    const int fd = open(name, (fifo ? O_WRONLY : O_RDWR) | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    CurrentLink().m_DevPort = KeepAboveStandardStreams(fd);
    if (CurrentLink().m_DevPort > 0 && IsFifo(CurrentLink().m_DevPort) != fifo) {
        close(CurrentLink().m_DevPort); // replaced between the look and the open
        CurrentLink().m_DevPort = -1;
    }
    if (CurrentLink().m_DevPort < 0) {
        CurrentLink().m_DevPort = -1;
        return false;
    }
    CurrentLink().m_bWriteOnlyLink = fifo;
    *openFlags = fcntl(CurrentLink().m_DevPort, F_GETFL, 0);
    if (*openFlags >= 0) fcntl(CurrentLink().m_DevPort, F_SETFL, *openFlags & ~O_NONBLOCK);
    return true;
}

int OpenSerialPort() {
    if (CurrentLink().m_DevPort > 0) return 1;
    if (!OpenLinkDevice(&CurrentLink().m_ifl)) return 1;
    // Flow control is the fifth argument (RTS/CTS); the third is not read.
    if (setNewOptions(CurrentLink().m_DevPort, CurrentLink().m_iBaudrate, 2, 8, kFlowRtsCts, 'N') ==
        1)
        return 0;
    // Not a serial line (a regular file, /dev/null, a FIFO): nothing stays open.
    close(CurrentLink().m_DevPort);
    CurrentLink().m_DevPort = -1;
    CurrentLink().m_bWriteOnlyLink = false;
    return 1;
}

// A name "socket://..." is a network printer; every other name a device file.
int OpenDeviceFile() {
    if (CurrentLink().m_DevPort > 0) return 1;
    if (IsNetworkLinkName(CurrentLink().m_cDevName))
        return OpenNetworkLink(CurrentLink().m_cDevName);
    int flags = 0;
    if (!OpenLinkDevice(&flags)) return 1;
    // A terminal would translate line ends and obey XON/XOFF from the printer; a device that
    // is not a terminal simply refuses the settings.
    MakeTerminalRaw(CurrentLink().m_DevPort);
    return 0;
}

} // namespace

void CloseCurrentLink() {
    Guarded([] {
        if (CurrentLink().m_iDevType == kLinkUsb)
            CloseUsbLink();
        else
            CloseDescriptor(); // a failed open (-1) stays as it is
    });
}

extern "C" int SetClose(void) {
    Guarded([] {
        LinkChangeLock lock;
        if (!lock.closed()) CloseCurrentLink();
    });
    return 0;
}

extern "C" int SetDevname(int type, const char* name, int value) {
    return Guarded(1, [&] {
        LinkChangeLock lock;
        if (lock.closed()) return 1;
        CloseCurrentLink();
        CurrentLink().m_iDevType = type;
        switch (type) {
        case kLinkSerial:
        case kLinkDevFile:
            StoreDevName(name);
            if (value > 0) CurrentLink().m_iBaudrate = value;
            return 0;
        case kLinkUsb:
            if (value != 0) CurrentLink().m_iPID = value;
            return 0;
        case kLinkBluetooth:
            StoreDevName(name);
            return 0;
        default:
            return 1;
        }
    });
}

extern "C" int SetDevVIDPID(int /*vid*/, int pid) {
    return Guarded(1, [pid] {
        LinkChangeLock lock;
        if (lock.closed()) return 1;
        CurrentLink().m_iPID = pid; // the vendor number is fixed
        return 0;
    });
}

extern "C" int SetUsbportauto(void) {
    return Guarded(1, [] {
        LinkChangeLock lock;
        if (lock.closed()) return 1;
        CloseCurrentLink();
        CurrentLink().m_iDevType = kLinkUsb;
        return 0;
    });
}

extern "C" int SetPrintermodel(int model) {
    return Guarded(1, [model] {
        LinkChangeLock lock;
        if (lock.closed()) return 1;
        CurrentLink().m_iPrintermodel = model;
        return 0;
    });
}

extern "C" int SetPrintSleep(int value) {
    return Guarded(1, [value] {
        LinkChangeLock lock;
        if (lock.closed()) return 1;
        CurrentLink().m_iSleep = value;
        return 0;
    });
}

extern "C" int SetInit(void) {
    int result = 1; // stays 1 unless an open finishes
    Guarded([&result] {
        LinkChangeLock lock;
        if (lock.closed()) return;
        PrinterLink& link = CurrentLink();
        Guarded([&result, &link] {
            if (link.m_iDevType == kLinkUnchosen) ReadConfig();
            CloseCurrentLink();
            link.MostPerWrSize = link.m_iDevType == kLinkBluetooth ? kBluetoothWriteChunk : 1;
            link.MostPerWrSizeDelay = 0;
            switch (link.m_iDevType) {
            case kLinkSerial:
                result = OpenSerialPort();
                break;
            case kLinkDevFile:
                result = OpenDeviceFile();
                break;
            case kLinkUsb:
                result = OpenUsbLink();
                break;
            case kLinkBluetooth:
                result = connectBluetooth();
                break;
            default:
                break;
            }
        });
        link.m_iCommmandmode = 0;
        // Another program may have left the printer in any table or mode.
        link.m_CodePagePrinter = UnknownCodePages();
    });
    return result;
}

extern "C" int SetClean(void) {
    // ESC @ brings back table 0 and set 0, so an earlier SetCodepage choice is gone; the
    // printer's state is taken as unknown until a text sets what it needs.
    SendBuiltCommand(
        [] {
            CurrentLink().m_CodePageChosen = CodePageState{};
            CurrentLink().m_CodePagePrinter = UnknownCodePages();
            return std::optional<std::vector<unsigned char>>({0x1B, 0x40});
        },
        100);
    return 0;
}
