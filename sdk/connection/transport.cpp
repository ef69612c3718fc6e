#include "connection/transport.h"

#include "connection/link_state.h"
#include "connection/pause.h"
#include "connection/usb_link.h"
#include "orvelprintsdk.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int kReplyTries = 10;
constexpr int kLongReplySize = 8; // replies longer than this get 20 ms to arrive

bool IsRetryableWriteError(int error) {
    return error == EAGAIN || error == EINTR || error == ENOTTY;
}

// A Bluetooth socket whose peer has gone must not raise SIGPIPE in the application.
ssize_t WriteOnce(const char* data, size_t length) {
    if (m_iDevType == kLinkBluetooth) return send(m_DevPort, data, length, MSG_NOSIGNAL);
    return write(m_DevPort, data, length);
}

int WriteChunked(const char* data, int len) {
    if (m_iDevType == kLinkSerial && m_iBaudrate < 115200) MostPerWrSize = len;
    int sent = 0;
    while (sent < len) {
        int chunk = len - sent;
        if (MostPerWrSize > 0 && MostPerWrSize < chunk) chunk = MostPerWrSize;
        ssize_t written = WriteOnce(data + sent, static_cast<size_t>(chunk));
        if (written < 0) {
            if (!IsRetryableWriteError(errno)) return 1;
        } else {
            sent += static_cast<int>(written);
        }
        if (MostPerWrSizeDelay != 0) PauseMicroseconds(MostPerWrSizeDelay);
    }
    return 0;
}

int WriteDeviceFile(const char* data, int len) {
    ssize_t written = write(m_DevPort, data, static_cast<size_t>(len));
    if (written >= 0 || IsRetryableWriteError(errno)) return 0;
    return 1;
}

// A read that never waits: -1 when no byte is there yet.
int ReadAvailable(char* reply, int size) {
    pollfd ready{m_DevPort, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0) return -1;
    return static_cast<int>(read(m_DevPort, reply, static_cast<size_t>(size)));
}

int PollReply(char* reply, int size) {
    int got = -1;
    for (int attempt = 0; attempt < kReplyTries; ++attempt) {
        got = ReadAvailable(reply, size);
        if (got > 0) return got;
        if (attempt + 1 < kReplyTries) PauseMicroseconds(static_cast<long>(m_Timeout) * 100);
    }
    return got;
}

int RequestOverStream(char* request, int requestLen, char* reply, int size) {
    const bool serial = m_iDevType == kLinkSerial;
    if (serial) {
        fcntl(m_DevPort, F_SETFL, O_NONBLOCK);
        tcflush(m_DevPort, TCIFLUSH);
    } else if (m_iDevType == kLinkDevFile) {
        PauseMilliseconds(60);
    }
    ssize_t ignored = WriteOnce(request, static_cast<size_t>(requestLen));
    (void)ignored;
    if (size > kLongReplySize) PauseMilliseconds(20);
    reply[0] = 0;
    int got = PollReply(reply, size);
    if (serial) fcntl(m_DevPort, F_SETFL, m_ifl & ~O_NONBLOCK);
    return got;
}

} // namespace

int PCTOwrite(char* data, int len) {
    if (LinkPortNow() <= 0) return 1;
    if (len < 0 || (data == nullptr && len > 0)) return 1;
    switch (m_iDevType) {
    case kLinkUsb:
        return UsbWrite(data, len);
    case kLinkSerial:
    case kLinkBluetooth:
        return WriteChunked(data, len);
    case kLinkDevFile:
        return WriteDeviceFile(data, len);
    default:
        return 1;
    }
}

int PCTOread(char* request, int requestLen, char* reply, int size) {
    if (LinkPortNow() <= 0) return -1;
    if (requestLen < 0 || (request == nullptr && requestLen > 0) || reply == nullptr || size <= 0)
        return -1;
    switch (m_iDevType) {
    case kLinkUsb:
        return UsbRequest(request, requestLen, reply, size);
    case kLinkSerial:
    case kLinkDevFile:
    case kLinkBluetooth:
        return RequestOverStream(request, requestLen, reply, size);
    default:
        return -1;
    }
}

extern "C" int PrintTransmit(char* data, int size) {
    try {
        ApiLock lock;
        return PCTOwrite(data, size);
    } catch (...) {
        return 1;
    }
}

extern "C" int GetTransmit(char* request, int length, char* reply, int size) {
    try {
        ApiLock lock;
        return PCTOread(request, length, reply, size);
    } catch (...) {
        return -1;
    }
}

extern "C" int PrintString(const char* text, int flag) {
    if (text == nullptr) return 1;
    try {
        size_t length = strlen(text);
        if (length > INT_MAX) return 1;
        ApiLock lock;
        int result = PCTOwrite(const_cast<char*>(text), static_cast<int>(length));
        if (flag != 1) {
            char lineFeed = 0x0A;
            PCTOwrite(&lineFeed, 1);
        }
        return result;
    } catch (...) {
        return 1;
    }
}
