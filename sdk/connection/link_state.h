// Connection state of the SDK and the API mutex, per printer. The default printer's state is
// the library's globals below; a printer opened with OpenPrinterHandle has state of its own.
// Every part of the SDK reaches the printer the calling thread works on through CurrentLink().
// Internal: applications include orvelprintsdk.h only.
#ifndef ORVEL_SDK_LINK_STATE_H
#define ORVEL_SDK_LINK_STATE_H

#include "commands/utf8_encoding.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <thread>

struct libusb_context;
struct libusb_device_handle;

// Link kinds held in m_iDevType.
enum LinkKind {
    kLinkUnchosen = 0,
    kLinkSerial = 1,
    kLinkDevFile = 2,
    kLinkUsb = 3,
    kLinkBluetooth = 5
};

extern int m_iDevType;
extern char* m_cDevName;
extern int m_iVID;
extern int m_iPID;
extern int m_iBaudrate;
extern int m_Timeout;
extern unsigned char m_bInEndpointAddress;
extern unsigned char m_bOutEndpointAddress;
extern int MostPerWrSize;
extern int MostPerWrSizeDelay;
extern int m_DevPort; // <= 0: not open, for every link kind
extern int m_ifl;
// A write on a serial, device-file or Bluetooth link that gets no byte accepted for this many
// milliseconds fails (a printer out of paper, a terminal nobody reads).
extern int m_WriteStallMs;
// Opening a network link gives up when no address of the printer has accepted the connection
// within this many milliseconds, all addresses together.
extern int m_ConnectTimeoutMs;
// The open link is a TCP connection (a kind-2 name "socket://..."), not a device file.
extern bool m_bNetworkLink;
// The open link is a FIFO (a kind-2 name): written only. Its other end is a program, and what a
// FIFO opened for reading too gives back is our own requests, never a printer's replies.
extern bool m_bWriteOnlyLink;
extern unsigned char m_b_recv[256];
extern int m_iCommmandmode;
extern int m_iPrintermodel;
extern int m_iSleep;
extern pthread_mutex_t mutex_lock;

// The transfers running on a USB link's handle, and a handle torn down while they run (closed
// by the last of them). Guarded by lock.
struct UsbTransfers {
    std::mutex lock;
    std::condition_variable closeDone;
    int running = 0;
    libusb_device_handle* closeWhenIdle = nullptr;
    bool closing = false; // a transfer is closing the handle it was the last to use
};

// One printer's state, member for member the globals of the same names (and the USB link's
// and the commands' memory). The default printer's members refer to the globals.
struct PrinterLink {
    int& m_iDevType;
    char*& m_cDevName;
    int& m_iVID;
    int& m_iPID;
    int& m_iBaudrate;
    int& m_Timeout;
    unsigned char& m_bInEndpointAddress;
    unsigned char& m_bOutEndpointAddress;
    int& MostPerWrSize;
    int& MostPerWrSizeDelay;
    int& m_DevPort;
    int& m_ifl;
    int& m_WriteStallMs;
    int& m_ConnectTimeoutMs;
    bool& m_bNetworkLink;
    bool& m_bWriteOnlyLink;
    unsigned char (&m_b_recv)[256];
    int& m_iCommmandmode;
    int& m_iPrintermodel;
    int& m_iSleep;
    pthread_mutex_t& mutex_lock;
    libusb_device_handle*& m_usb_handle;
    libusb_context*& m_ctx;
    std::atomic<bool>& m_bUsbThread;
    std::thread& m_threadUSB;
    int& usb_left_handle;
    UsbTransfers& usbTransfers;
    CodePageState& m_CodePageChosen;
    CodePageState& m_CodePagePrinter;
    int& Rotation_mode;
};

// The state an opened printer owns, with the initial values of the globals.
struct PrinterSettings {
    int m_iDevType = kLinkUnchosen;
    char* m_cDevName = nullptr;
    int m_iVID = 0x0519;
    int m_iPID = 0x2013;
    int m_iBaudrate = 115200;
    int m_Timeout = 3000;
    unsigned char m_bInEndpointAddress = 0x81;
    unsigned char m_bOutEndpointAddress = 0x03;
    int MostPerWrSize = 1;
    int MostPerWrSizeDelay = 0;
    int m_DevPort = 0;
    int m_ifl = 0;
    int m_WriteStallMs = 30000;
    int m_ConnectTimeoutMs = 5000;
    bool m_bNetworkLink = false;
    bool m_bWriteOnlyLink = false;
    unsigned char m_b_recv[256] = {};
    int m_iCommmandmode = 0;
    int m_iPrintermodel = 0;
    int m_iSleep = 0;
    libusb_device_handle* m_usb_handle = nullptr;
    libusb_context* m_ctx = nullptr;
    int usb_left_handle = 0;
    CodePageState m_CodePageChosen;
    CodePageState m_CodePagePrinter;
    int Rotation_mode = 0;
};

// A printer's own storage: the settings, and what must outlive a reset of them (the lock a
// waiting thread may hold, the watcher thread and the transfer record).
struct PrinterStorage {
    PrinterSettings settings;
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    std::atomic<bool> usbThread{false};
    std::thread threadUsb;
    UsbTransfers usbTransfers;
};

// The default printer: the globals.
PrinterLink& DefaultLink();
// A printer's state bound to its own storage.
PrinterLink BindLink(PrinterStorage& storage);

// The printer the calling thread works on: the one SetCurrentPrinter chose, else the default.
// A thread whose printer has been closed gets a closed printer, whose every command fails.
PrinterLink& CurrentLink();
// Whether the calling thread's printer is an opened printer (not the default), and whether it
// has been closed under it.
bool CurrentIsOpenedPrinter();
bool CurrentPrinterClosed();
// What identifies the calling thread's printer to the USB watcher's thread and callback.
void* CurrentPrinterToken();
// Makes token (from CurrentPrinterToken) the calling thread's printer for the object's life.
class PrinterScope {
  public:
    explicit PrinterScope(void* token);
    ~PrinterScope();
    PrinterScope(const PrinterScope&) = delete;
    PrinterScope& operator=(const PrinterScope&) = delete;

  private:
    void* previous_;
};

// The USB unplug watcher marks the link closed from its own thread while a command may be
// checking it, so the open check and that store are atomic.
inline int LinkPortNow() {
    return __atomic_load_n(&CurrentLink().m_DevPort, __ATOMIC_ACQUIRE);
}
inline void SetLinkPort(int port) {
    __atomic_store_n(&CurrentLink().m_DevPort, port, __ATOMIC_RELEASE);
}

void MutexLock();
void MutexUnLock();

// A descriptor just opened for a link, moved above the standard streams (the low one is
// closed): descriptor 0 would read as "not open" and never be closed. -1 when no higher
// descriptor is free; a negative fd comes back as it is.
int KeepAboveStandardStreams(int fd);

// Replaces the library's own copy of the device name (null stores the empty string).
void StoreDevName(const char* name);

// RAII holder of the API mutex of the calling thread's printer, so every return path releases
// the very mutex it took. A printer closed while the thread waited for its mutex leaves the
// thread on the closed printer: its mutex is taken instead.
class ApiLock {
  public:
    ApiLock();
    ~ApiLock() { pthread_mutex_unlock(mutex_); }
    ApiLock(const ApiLock&) = delete;
    ApiLock& operator=(const ApiLock&) = delete;

  private:
    pthread_mutex_t* mutex_;
};

// The link functions (SetInit, SetClose, SetDevname, the setters) of an opened printer hold
// its API mutex, so they wait for a command in progress and a close cannot run under them; the
// default printer's take no lock. closed() tells when the printer was closed before the lock
// was had: the function then does nothing.
class LinkChangeLock {
  public:
    LinkChangeLock();
    ~LinkChangeLock();
    LinkChangeLock(const LinkChangeLock&) = delete;
    LinkChangeLock& operator=(const LinkChangeLock&) = delete;

    bool closed() const { return closed_; }

  private:
    pthread_mutex_t* mutex_ = nullptr;
    bool closed_ = false;
};

// SetClose's work on the calling thread's printer, for callers that hold what LinkChangeLock
// takes.
void CloseCurrentLink();

// Shared work areas of the process (the BMP header, the QR encoder, the print data library's
// buffer) are used by one printer at a time; held only while bytes are built, never while
// they are sent.
std::mutex& SharedWorkAreaLock();

#endif
