#include "connection/link_state.h"

#include "connection/usb_link.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// The default printer starts as every opened printer does.
constexpr PrinterSettings kInitial{};

int m_iDevType = kInitial.m_iDevType;
char* m_cDevName = kInitial.m_cDevName;
int m_iVID = kInitial.m_iVID;
int m_iPID = kInitial.m_iPID;
int m_iBaudrate = kInitial.m_iBaudrate;
int m_Timeout = kInitial.m_Timeout;
unsigned char m_bInEndpointAddress = kInitial.m_bInEndpointAddress;
unsigned char m_bOutEndpointAddress = kInitial.m_bOutEndpointAddress;
int MostPerWrSize = kInitial.MostPerWrSize;
int MostPerWrSizeDelay = kInitial.MostPerWrSizeDelay;
int m_DevPort = kInitial.m_DevPort;
int m_ifl = kInitial.m_ifl;
int m_WriteStallMs = kInitial.m_WriteStallMs;
int m_ConnectTimeoutMs = kInitial.m_ConnectTimeoutMs;
bool m_bNetworkLink = kInitial.m_bNetworkLink;
bool m_bWriteOnlyLink = kInitial.m_bWriteOnlyLink;
unsigned char m_b_recv[256];
int m_iCommmandmode = kInitial.m_iCommmandmode;
int m_iPrintermodel = kInitial.m_iPrintermodel;
int m_iSleep = kInitial.m_iSleep;
pthread_mutex_t mutex_lock = PTHREAD_MUTEX_INITIALIZER;

extern int Rotation_mode;

namespace {

UsbTransfers defaultUsbTransfers;

} // namespace

PrinterLink& DefaultLink() {
    static PrinterLink link{m_iDevType,
                            m_cDevName,
                            m_iVID,
                            m_iPID,
                            m_iBaudrate,
                            m_Timeout,
                            m_bInEndpointAddress,
                            m_bOutEndpointAddress,
                            MostPerWrSize,
                            MostPerWrSizeDelay,
                            m_DevPort,
                            m_ifl,
                            m_WriteStallMs,
                            m_ConnectTimeoutMs,
                            m_bNetworkLink,
                            m_bWriteOnlyLink,
                            m_b_recv,
                            m_iCommmandmode,
                            m_iPrintermodel,
                            m_iSleep,
                            mutex_lock,
                            m_usb_handle,
                            m_ctx,
                            m_bUsbThread,
                            m_threadUSB,
                            usb_left_handle,
                            defaultUsbTransfers,
                            m_CodePageChosen,
                            m_CodePagePrinter,
                            Rotation_mode};
    return link;
}

PrinterLink BindLink(PrinterStorage& storage) {
    PrinterSettings& own = storage.settings;
    return PrinterLink{own.m_iDevType,
                       own.m_cDevName,
                       own.m_iVID,
                       own.m_iPID,
                       own.m_iBaudrate,
                       own.m_Timeout,
                       own.m_bInEndpointAddress,
                       own.m_bOutEndpointAddress,
                       own.MostPerWrSize,
                       own.MostPerWrSizeDelay,
                       own.m_DevPort,
                       own.m_ifl,
                       own.m_WriteStallMs,
                       own.m_ConnectTimeoutMs,
                       own.m_bNetworkLink,
                       own.m_bWriteOnlyLink,
                       own.m_b_recv,
                       own.m_iCommmandmode,
                       own.m_iPrintermodel,
                       own.m_iSleep,
                       storage.lock,
                       own.m_usb_handle,
                       own.m_ctx,
                       storage.usbThread,
                       storage.threadUsb,
                       own.usb_left_handle,
                       storage.usbTransfers,
                       own.m_CodePageChosen,
                       own.m_CodePagePrinter,
                       own.Rotation_mode};
}

void MutexLock() {
    pthread_mutex_lock(&CurrentLink().mutex_lock);
}

void MutexUnLock() {
    pthread_mutex_unlock(&CurrentLink().mutex_lock);
}

ApiLock::ApiLock() {
    for (;;) {
        mutex_ = &CurrentLink().mutex_lock;
        pthread_mutex_lock(mutex_);
        if (mutex_ == &CurrentLink().mutex_lock) return;
        pthread_mutex_unlock(mutex_);
    }
}

LinkChangeLock::LinkChangeLock() {
    if (!CurrentIsOpenedPrinter()) return;
    mutex_ = &CurrentLink().mutex_lock;
    pthread_mutex_lock(mutex_);
    closed_ = CurrentPrinterClosed(); // closed while this thread waited for the lock
}

LinkChangeLock::~LinkChangeLock() {
    if (mutex_ != nullptr) pthread_mutex_unlock(mutex_);
}

std::mutex& SharedWorkAreaLock() {
    static std::mutex lock;
    return lock;
}

// With descriptors 3 and 4 taken, fd 0 comes back as 5.
int KeepAboveStandardStreams(int fd) {
    if (fd < 0 || fd > 2) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

void StoreDevName(const char* name) {
    if (name == nullptr) name = "";
    char* copy = strdup(name);
    if (copy == nullptr) return; // out of memory: keep the old name rather than lose it
    free(CurrentLink().m_cDevName);
    CurrentLink().m_cDevName = copy;
}
