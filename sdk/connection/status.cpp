// The printer's state from the DLE EOT real-time status requests, folded into one code.
#include "connection/status.h"

#include "connection/c_boundary.h"
#include "connection/link_state.h"
#include "connection/pause.h"
#include "connection/transport.h"
#include "orvelprintsdk.h"

namespace {

constexpr int kAttempts = 5;
constexpr int kRetryPauseMs = 30;
constexpr int kNoAnswer = 1;

// Asks DLE EOT kind; the one reply byte goes to *reply. False when no byte came.
bool RequestStatus(unsigned char kind, unsigned char* reply) {
    char request[3] = {0x10, 0x04, static_cast<char>(kind)};
    char byte = 0;
    int count = PCTOread(request, sizeof request, &byte, 1);
    *reply = static_cast<unsigned char>(byte);
    return count > 0;
}

// The printer-status byte is healthy when bits 0x02, 0x04 and 0x10 are all set.
bool PrinterStatusHealthy(unsigned char byte) {
    return (byte & 0x16) == 0x16;
}

bool SerialLinkDown() {
    return CurrentLink().m_iDevType == kLinkSerial && GetCtsStatus() == 0;
}

// Runs an attempt until it gets an answer, at most five times, with a pause after every
// unanswered attempt (the fifth included); the API mutex is held throughout.
int RetryWhileUnanswered(int (*attempt)()) {
    return Guarded(kNoAnswer, [&] {
        ApiLock lock;
        int code = kNoAnswer;
        for (int i = 0; i < kAttempts; ++i) {
            code = attempt();
            if (code != kNoAnswer) break;
            PauseMilliseconds(kRetryPauseMs);
            if (CurrentLink().m_iDevType == kLinkSerial) PauseMilliseconds(kRetryPauseMs);
        }
        return code;
    });
}

} // namespace

int GetCtsStatus() {
    return LinkPortNow() > 0 ? 1 : 0;
}

int GetStatusG() {
    if (SerialLinkDown()) return kNoAnswer;
    unsigned char printer = 0;
    if (!RequestStatus(1, &printer)) return kNoAnswer;
    if (!PrinterStatusHealthy(printer)) return 2;

    unsigned char offline = 0;
    if (!RequestStatus(2, &offline)) return kNoAnswer;
    if (offline & 0x04) return 3; // cover open
    const bool errorOccurred = (offline & 0x40) != 0;

    unsigned char error = 0;
    if (!RequestStatus(3, &error)) return kNoAnswer;
    if (error & 0x08) return 4; // autocutter error
    if (error & 0x40) return 5; // automatically recoverable error

    unsigned char paper = 0;
    if (!RequestStatus(4, &paper)) return kNoAnswer;
    if (paper & 0x60) return 7; // roll paper end
    if (errorOccurred) return 6;
    if (paper & 0x0C) return 8; // roll paper near end
    return 0;
}

int GetStatusspecialG() {
    if (SerialLinkDown()) return kNoAnswer;
    unsigned char printer = 0;
    if (!RequestStatus(1, &printer)) return kNoAnswer;
    if (!PrinterStatusHealthy(printer)) return 2;

    unsigned char special = 0;
    if (!RequestStatus(5, &special)) return 3; // not retried: only code 1 is
    static const struct {
        unsigned char bit;
        int code;
    } kBitCodes[] = {{0x80, 4}, {0x01, 5}, {0x08, 6}, {0x02, 7}, {0x04, 8}};
    for (const auto& entry : kBitCodes)
        if (special & entry.bit) return entry.code;
    return 0;
}

extern "C" int GetStatus(void) {
    return RetryWhileUnanswered(GetStatusG);
}

extern "C" int GetStatusspecial(void) {
    return RetryWhileUnanswered(GetStatusspecialG);
}
