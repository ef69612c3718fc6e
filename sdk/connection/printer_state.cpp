// The printer's whole state in one exchange: the four DLE EOT requests in one write, their
// replies taken as they arrive within the reply budget.
#include "connection/c_boundary.h"
#include "connection/link_state.h"
#include "connection/transport.h"
#include "connection/usb_link.h"
#include "orvelprintsdk.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRequests = 4;
constexpr int kNoAnswer = 1;
constexpr int kSomeAnswered = 2;
// What is drained before the request is bounded, so a printer that talks without end cannot
// hold the call: this many reads of the scratch buffer.
constexpr int kDrainReads = 64;
constexpr unsigned int kUsbDrainMs = 1; // libusb cannot read without waiting

const char kRequestBytes[] = {0x10, 0x04, 0x01, 0x10, 0x04, 0x02,
                              0x10, 0x04, 0x03, 0x10, 0x04, 0x04};

// Every real-time status byte has bits 0x02 and 0x10 set and bits 0x01 and 0x80 clear.
bool PlausibleStatusByte(unsigned char byte) {
    return (byte & 0x93) == 0x12;
}

bool LinkIsSocket() {
    return CurrentLink().m_iDevType == kLinkBluetooth || CurrentLink().m_bNetworkLink;
}

// Reads from a non-socket descriptor never wait while the object lives.
class ReadsWithoutWaiting {
  public:
    explicit ReadsWithoutWaiting(int fd) : fd_(fd), flags_(fcntl(fd, F_GETFL)) {
        if (flags_ >= 0 && (flags_ & O_NONBLOCK) == 0) fcntl(fd_, F_SETFL, flags_ | O_NONBLOCK);
    }
    ~ReadsWithoutWaiting() {
        if (flags_ >= 0 && (flags_ & O_NONBLOCK) == 0) fcntl(fd_, F_SETFL, flags_);
    }
    ReadsWithoutWaiting(const ReadsWithoutWaiting&) = delete;
    ReadsWithoutWaiting& operator=(const ReadsWithoutWaiting&) = delete;

  private:
    int fd_;
    int flags_;
};

// A printer that sends each reply as soon as it has one holds the next back until the last is
// acknowledged (Nagle); acknowledging at once saves the 40 ms delayed acknowledgement per reply.
// Linux clears the setting again as it pleases, so it is set before every read.
void AcknowledgeAtOnce() {
    if (!CurrentLink().m_bNetworkLink) return;
    const int on = 1;
    setsockopt(CurrentLink().m_DevPort, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

// What is there now, without waiting: the byte count, 0 or -1 when nothing is.
int ReadNow(unsigned char* buffer, int size) {
    const int fd = CurrentLink().m_DevPort;
    AcknowledgeAtOnce();
    const ssize_t got = LinkIsSocket() ? recv(fd, buffer, static_cast<size_t>(size), MSG_DONTWAIT)
                                       : read(fd, buffer, static_cast<size_t>(size));
    return static_cast<int>(got);
}

void DrainDescriptor() {
    if (CurrentLink().m_iDevType == kLinkSerial) tcflush(CurrentLink().m_DevPort, TCIFLUSH);
    for (int i = 0; i < kDrainReads; ++i)
        if (ReadNow(CurrentLink().m_b_recv, sizeof CurrentLink().m_b_recv) <= 0) return;
}

void DrainUsb() {
    for (int i = 0; i < kDrainReads; ++i)
        if (UsbReadSome(reinterpret_cast<char*>(CurrentLink().m_b_recv),
                        sizeof CurrentLink().m_b_recv, kUsbDrainMs) <= 0)
            return;
}

// Milliseconds left until deadline, rounded up; 0 once it has passed.
int MsLeft(Clock::time_point deadline) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

// Waits up to ms for the descriptor to have bytes. False on a timeout, a hang-up with nothing
// left to read, or an error: no reply is coming either way.
bool WaitReadable(int ms) {
    pollfd ready{CurrentLink().m_DevPort, POLLIN, 0};
    int count;
    while ((count = poll(&ready, 1, ms)) < 0 && errno == EINTR) {
    }
    return count > 0 && (ready.revents & POLLIN) != 0;
}

// Up to size bytes, waiting no later than deadline: the count; 0 or -1 when none came (the
// link closed or failed, or the time is up).
int ReadUntil(unsigned char* buffer, int size, Clock::time_point deadline) {
    for (;;) {
        const int ms = MsLeft(deadline);
        if (CurrentLink().m_iDevType == kLinkUsb) {
            if (ms == 0) return 0;
            // An empty packet is not an answer: the reply may still come.
            const int got =
                UsbReadSome(reinterpret_cast<char*>(buffer), size, static_cast<unsigned int>(ms));
            if (got != 0) return got;
            continue;
        }
        if (!WaitReadable(ms)) return 0;
        const int got = ReadNow(buffer, size);
        if (got > 0) return got;
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return -1; // closed by the printer, or failed
    }
}

// Takes reply bytes in request order into state until all four have come or the deadline.
void CollectReplies(OrvelPrinterState* state, Clock::time_point deadline) {
    while (state->answered < kRequests) {
        unsigned char buffer[kRequests];
        const int got = ReadUntil(buffer, kRequests - state->answered, deadline);
        if (got <= 0) return;
        for (int i = 0; i < got; ++i)
            if (PlausibleStatusByte(buffer[i])) state->reply[state->answered++] = buffer[i];
    }
}

int Flag(bool set) {
    return set ? 1 : 0;
}

void ClearState(OrvelPrinterState* state) {
    *state = OrvelPrinterState{};
    state->online = state->coverOpen = state->feedButton = state->paperEnd = -1;
    state->paperNearEnd = state->cutterError = state->recoverableError = -1;
    state->unrecoverableError = state->drawerSensor = -1;
}

// The conditions of the replies that came; the others stay -1.
void FoldReplies(OrvelPrinterState* state) {
    const unsigned char* r = state->reply;
    if (state->answered >= 1) {
        state->online = Flag((r[0] & 0x16) == 0x16 && (r[0] & 0x08) == 0);
        state->drawerSensor = Flag(r[0] & 0x04);
    }
    if (state->answered >= 2) {
        state->coverOpen = Flag(r[1] & 0x04);
        state->feedButton = Flag(r[1] & 0x08);
    }
    if (state->answered >= 3) {
        state->cutterError = Flag(r[2] & 0x08);
        state->unrecoverableError = Flag(r[2] & 0x20);
        state->recoverableError = Flag(r[2] & 0x40);
    }
    if (state->answered >= 4) {
        state->paperNearEnd = Flag(r[3] & 0x0C);
        state->paperEnd = Flag(r[3] & 0x60);
    }
}

// Drain, request and replies on the open link; the caller holds the API mutex.
void Exchange(OrvelPrinterState* state) {
    if (CurrentLink().m_iDevType == kLinkUsb) {
        DrainUsb();
        if (PCTOwriteRequest(kRequestBytes, sizeof kRequestBytes) != 0) return;
        CollectReplies(state, Clock::now() + std::chrono::milliseconds(CurrentLink().m_Timeout));
        return;
    }
    ReadsWithoutWaiting unblocked(CurrentLink().m_DevPort);
    DrainDescriptor();
    if (PCTOwriteRequest(kRequestBytes, sizeof kRequestBytes) != 0) return;
    CollectReplies(state, Clock::now() + std::chrono::milliseconds(CurrentLink().m_Timeout));
}

bool LinkCanAnswer() {
    switch (CurrentLink().m_iDevType) {
    case kLinkSerial:
    case kLinkUsb:
    case kLinkBluetooth:
        return true;
    case kLinkDevFile:
        return !CurrentLink().m_bWriteOnlyLink;
    default:
        return false;
    }
}

} // namespace

extern "C" int GetPrinterState(OrvelPrinterState* state) {
    if (state == nullptr) return kNoAnswer;
    ClearState(state);
    const int result = Guarded(kNoAnswer, [state] {
        ApiLock lock;
        if (LinkPortNow() <= 0 || !LinkCanAnswer()) return kNoAnswer;
        Exchange(state);
        FoldReplies(state);
        if (state->answered == kRequests) return 0;
        return state->answered > 0 ? kSomeAnswered : kNoAnswer;
    });
    if (result == kNoAnswer && state->answered == 0) ClearState(state);
    return result;
}
