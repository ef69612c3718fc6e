// The SDK's version, the printer's identification, its stored identifier or name, and the
// self-test print.
#include "commands/command_send.h"
#include "connection/c_boundary.h"
#include "connection/link_state.h"
#include "connection/transport.h"
#include "orvelprintsdk.h"
#include "raster/byte_order.h"

#include <cstring>

namespace {

constexpr char kSdkVersion[8] = {'V', '2', '.', '2', '.', '0', '.', '1'};
constexpr int kReplyAreaSize = 128;
constexpr int kReplyRequested = 32;
constexpr int kNameFieldSize = 32;
constexpr size_t kMaxNameLength = 30;

// One request and its reply under the API mutex. The reply lands in a zeroed area larger
// than what is asked for, so a full reply is always followed by zero bytes. Returns the
// reply count (> 0) or 0 / -1 when none came.
int RequestReply(unsigned char* request, int requestLength, char (&area)[kReplyAreaSize]) {
    std::memset(area, 0, sizeof area);
    return PCTOread(reinterpret_cast<char*>(request), requestLength, area, kReplyRequested);
}

} // namespace

extern "C" int GetSDKinformation(char* out) {
    if (out == nullptr) return 1;
    return Guarded(1, [out] {
        ApiLock lock;
        std::memcpy(out, kSdkVersion, sizeof kSdkVersion);
        return 0;
    });
}

extern "C" int GetProductinformation(int n, char* out, int /*unused*/) {
    if (out == nullptr) return 1;
    return Guarded(1, [n, out] {
        ApiLock lock;
        unsigned char request[] = {0x1D, 0x49, LowByte(n)};
        char area[kReplyAreaSize];
        int count = RequestReply(request, sizeof request, area);
        if (count <= 0) return 1;
        std::memcpy(out, area,
                    static_cast<size_t>(count < kReplyRequested ? count : kReplyRequested));
        return 0;
    });
}

extern "C" int SetPrintIDorName(const char* text) {
    if (text == nullptr) return 1;
    size_t length = strnlen(text, kMaxNameLength + 1);
    if (length == 0 || length > kMaxNameLength) return 1;
    unsigned char command[3 + kMaxNameLength] = {0x13, 0x75, LowByte(static_cast<int>(length))};
    std::memcpy(command + 3, text, length);
    return SendCommand(command, static_cast<int>(3 + length));
}

extern "C" int GetPrintIDorName(char* out) {
    if (out == nullptr) return 1;
    return Guarded(1, [out] {
        ApiLock lock;
        if (CurrentLink().m_iDevType == kLinkSerial && CurrentLink().m_DevPort <= 0) return 1;
        unsigned char request[] = {0x13, 0x76};
        char area[kReplyAreaSize];
        if (RequestReply(request, sizeof request, area) <= 0) return 1;
        std::memcpy(out, area, kNameFieldSize); // the reply, then zero bytes up to 32
        return 0;
    });
}

extern "C" int PrintSelfcheck(void) {
    return SendCommand({0x1D, 0x28, 0x41, 0x02, 0x00, 0x00, 0x02});
}
