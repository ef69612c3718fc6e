// Process-wide connection state of the SDK and the API mutex. Internal: applications
// include orvelprintsdk.h only.
#ifndef ORVEL_SDK_LINK_STATE_H
#define ORVEL_SDK_LINK_STATE_H

#include <pthread.h>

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

// The USB unplug watcher marks the link closed from its own thread while a command may be
// checking it, so the open check and that store are atomic.
inline int LinkPortNow() {
    return __atomic_load_n(&m_DevPort, __ATOMIC_ACQUIRE);
}
inline void SetLinkPort(int port) {
    __atomic_store_n(&m_DevPort, port, __ATOMIC_RELEASE);
}

void MutexLock();
void MutexUnLock();

// A descriptor just opened for a link, moved above the standard streams (the low one is
// closed): descriptor 0 would read as "not open" and never be closed. -1 when no higher
// descriptor is free; a negative fd comes back as it is.
int KeepAboveStandardStreams(int fd);

// Replaces the library's own copy of the device name (null stores the empty string).
void StoreDevName(const char* name);

// RAII holder of the API mutex, so every return path releases it.
class ApiLock {
  public:
    ApiLock() { MutexLock(); }
    ~ApiLock() { MutexUnLock(); }
    ApiLock(const ApiLock&) = delete;
    ApiLock& operator=(const ApiLock&) = delete;
};

#endif
