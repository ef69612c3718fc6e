#include "connection/transport.h"

#include "connection/c_boundary.h"
#include "connection/link_state.h"
#include "connection/network_link.h"
#include "connection/pause.h"
#include "connection/usb_link.h"
#include "orvelprintsdk.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReplyTries = 10;
constexpr int kLongReplySize = 8; // replies longer than this get 20 ms to arrive
constexpr long kNoProgressPauseUs = 1000;

// Makes a descriptor non-blocking for the life of the object and restores its flags after, so
// that no write or read on the link can wait beyond the bounds the transport sets itself.
class NonBlocking {
  public:
    explicit NonBlocking(int fd) : fd_(fd), flags_(fd >= 0 ? fcntl(fd, F_GETFL) : -1) {
        if (changes()) fcntl(fd_, F_SETFL, flags_ | O_NONBLOCK);
    }
    ~NonBlocking() {
        if (changes()) fcntl(fd_, F_SETFL, flags_);
    }
    NonBlocking(const NonBlocking&) = delete;
    NonBlocking& operator=(const NonBlocking&) = delete;

  private:
    bool changes() const { return flags_ >= 0 && (flags_ & O_NONBLOCK) == 0; }
    int fd_;
    int flags_;
};

Clock::time_point StallDeadline(int stallMs) {
    return Clock::now() + std::chrono::milliseconds(stallMs > 0 ? stallMs : 0);
}

// Waits until the link takes bytes again. False on a hang-up or an error of the link, or when
// the deadline passes first.
bool WaitUntilWritable(int fd, Clock::time_point deadline) {
    for (;;) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) return false;
        const long long leftMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1;
        pollfd ready{fd, POLLOUT, 0};
        const int count = poll(&ready, 1, static_cast<int>(std::min<long long>(leftMs, INT_MAX)));
        if (count < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (count == 0) continue; // the deadline check above ends it
        if (ready.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
        if (ready.revents & POLLOUT) return true;
    }
}

// Bluetooth RFCOMM and network printers: the link is a socket.
bool LinkIsSocket() {
    return CurrentLink().m_iDevType == kLinkBluetooth || CurrentLink().m_bNetworkLink;
}

// A write to a FIFO whose reader has gone raises SIGPIPE; the application gets EPIPE instead.
// The signal is blocked for this thread during the call, and the one the write raised is taken
// back unless one was already pending.
ssize_t WriteWithoutSigpipe(int fd, const char* data, size_t length) {
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
    const ssize_t written = write(fd, data, length);
    const int writeErrno = errno;
    if (written < 0 && writeErrno == EPIPE && !wasPending) {
        const timespec none{0, 0};
        while (sigtimedwait(&pipeOnly, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = writeErrno;
    return written;
}

// One write call that never waits. A socket whose peer has gone must not raise SIGPIPE in the
// application, nor a FIFO whose reader has gone.
ssize_t WriteOnce(const char* data, size_t length) {
    if (LinkIsSocket())
        return send(CurrentLink().m_DevPort, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (CurrentLink().m_bWriteOnlyLink)
        return WriteWithoutSigpipe(CurrentLink().m_DevPort, data, length);
    return write(CurrentLink().m_DevPort, data, length);
}

// Sends all len bytes, at most chunk per write call (0: everything left), or fails. Partial
// and interrupted writes are resumed; a full link is waited for until stallMs pass without a
// byte accepted. With callWhenEmpty an empty buffer still makes one write call.
int WriteAll(const char* data, int len, int chunk, bool callWhenEmpty, int stallMs) {
    // A network printer that has closed takes nothing more, though a send would succeed.
    if (CurrentLink().m_bNetworkLink && NetworkPeerHasClosed(CurrentLink().m_DevPort)) return 1;
    NonBlocking unblocked(LinkIsSocket() ? -1 : CurrentLink().m_DevPort);
    auto deadline = StallDeadline(stallMs);
    int sent = 0;
    bool called = false;
    while (sent < len || (callWhenEmpty && !called)) {
        called = true;
        int piece = len - sent;
        if (chunk > 0 && chunk < piece) piece = chunk;
        const ssize_t written = WriteOnce(data + sent, static_cast<size_t>(piece));
        if (written > 0) {
            sent += static_cast<int>(written);
            deadline = StallDeadline(stallMs);
        } else if (written < 0 && errno == EINTR) {
            if (Clock::now() >= deadline) return 1;
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitUntilWritable(CurrentLink().m_DevPort, deadline)) return 1;
        } else if (written < 0) {
            return 1; // EIO (hung up), EPIPE, ENOSPC, ...
        } else if (piece > 0) {
            // Nothing taken and no error: try again a little later, within the bound.
            if (Clock::now() >= deadline) return 1;
            PauseMicroseconds(kNoProgressPauseUs);
        }
        if (CurrentLink().MostPerWrSizeDelay != 0)
            PauseMicroseconds(CurrentLink().MostPerWrSizeDelay);
    }
    return 0;
}

int WriteChunked(const char* data, int len) {
    if (CurrentLink().m_iDevType == kLinkSerial && CurrentLink().m_iBaudrate < 115200)
        CurrentLink().MostPerWrSize = len;
    return WriteAll(data, len, CurrentLink().MostPerWrSize, false, CurrentLink().m_WriteStallMs);
}

// A device file takes the whole rest in each write call.
int WriteDeviceFile(const char* data, int len) {
    return WriteAll(data, len, 0, true, CurrentLink().m_WriteStallMs);
}

// A read that never waits: -1 when no byte is there yet.
int ReadAvailable(char* reply, int size) {
    pollfd ready{CurrentLink().m_DevPort, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0) return -1;
    if (LinkIsSocket())
        return static_cast<int>(
            recv(CurrentLink().m_DevPort, reply, static_cast<size_t>(size), MSG_DONTWAIT));
    return static_cast<int>(read(CurrentLink().m_DevPort, reply, static_cast<size_t>(size)));
}

int PollReply(char* reply, int size) {
    int got = -1;
    for (int attempt = 0; attempt < kReplyTries; ++attempt) {
        got = ReadAvailable(reply, size);
        if (got > 0) return got;
        if (attempt + 1 < kReplyTries)
            PauseMicroseconds(static_cast<long>(CurrentLink().m_Timeout) * 100);
    }
    return got;
}

int RequestOverStream(char* request, int requestLen, char* reply, int size) {
    const bool serial = CurrentLink().m_iDevType == kLinkSerial;
    const bool deviceFile = CurrentLink().m_iDevType == kLinkDevFile;
    if (serial) {
        fcntl(CurrentLink().m_DevPort, F_SETFL, O_NONBLOCK);
        tcflush(CurrentLink().m_DevPort, TCIFLUSH);
    } else if (deviceFile) {
        PauseMilliseconds(60);
    }
    int got = -1;
    {
        NonBlocking unblocked(deviceFile ? CurrentLink().m_DevPort : -1);
        // A request is small: a printer that takes none of it within the reply budget will
        // not answer in time either. A lost request shows as a missing reply.
        WriteAll(request, requestLen, 0, true, CurrentLink().m_Timeout);
        reply[0] = 0;
        // No reply can come back through a FIFO.
        if (!CurrentLink().m_bWriteOnlyLink) {
            if (size > kLongReplySize) PauseMilliseconds(20);
            got = PollReply(reply, size);
        }
    }
    if (serial) fcntl(CurrentLink().m_DevPort, F_SETFL, CurrentLink().m_ifl & ~O_NONBLOCK);
    return got;
}

} // namespace

int PCTOwrite(char* data, int len) {
    if (LinkPortNow() <= 0) return 1;
    if (len < 0 || (data == nullptr && len > 0)) return 1;
    switch (CurrentLink().m_iDevType) {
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
    switch (CurrentLink().m_iDevType) {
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

int PCTOwriteRequest(const char* data, int len) {
    if (LinkPortNow() <= 0 || len < 0 || (data == nullptr && len > 0)) return 1;
    switch (CurrentLink().m_iDevType) {
    case kLinkUsb:
        return UsbWrite(const_cast<char*>(data), len);
    case kLinkSerial:
    case kLinkDevFile:
    case kLinkBluetooth:
        return WriteAll(data, len, 0, false, CurrentLink().m_Timeout);
    default:
        return 1;
    }
}

extern "C" int PrintTransmit(char* data, int size) {
    if (data == nullptr) return 1; // even for size 0
    return Guarded(1, [&] {
        ApiLock lock;
        return PCTOwrite(data, size);
    });
}

extern "C" int GetTransmit(char* request, int length, char* reply, int size) {
    return Guarded(-1, [&] {
        ApiLock lock;
        return PCTOread(request, length, reply, size);
    });
}

extern "C" int PrintString(const char* text, int flag) {
    if (text == nullptr) return 1;
    return Guarded(1, [&] {
        size_t length = strlen(text);
        if (length > INT_MAX) return 1;
        ApiLock lock;
        int result = PCTOwrite(const_cast<char*>(text), static_cast<int>(length));
        if (flag != 1) {
            char lineFeed = 0x0A;
            PCTOwrite(&lineFeed, 1);
        }
        return result;
    });
}
