#include "connection/link_state.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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
unsigned char m_b_recv[256];
int m_iCommmandmode = 0;
int m_iPrintermodel = 0;
int m_iSleep = 0;
pthread_mutex_t mutex_lock = PTHREAD_MUTEX_INITIALIZER;

void MutexLock() {
    pthread_mutex_lock(&mutex_lock);
}

void MutexUnLock() {
    pthread_mutex_unlock(&mutex_lock);
}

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
    free(m_cDevName);
    m_cDevName = copy;
}
