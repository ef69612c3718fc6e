#include "command_sending.h"

#include "orvelprintsdk.h"
#include "stop_signals.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A write that failed only after this long met a link that took nothing for the SDK's stall
// bound (30 s): zero bytes would wait out that bound again for nothing. A write cut short sooner
// (a USB transfer past its time budget, an error of the link) may leave a link that still takes
// bytes, and gets them.
Clock::duration stalledAfter = std::chrono::seconds(10);

bool LinkMayStillTakeBytes(Clock::time_point failedCallStart) {
    return Clock::now() - failedCallStart < stalledAfter;
}

// One piece of at most kPieceBytes; true when the printer took it.
bool SendPiece(const unsigned char* bytes, size_t count) {
    std::vector<char> copy(bytes, bytes + count); // PrintTransmit takes a writable buffer
    return PrintTransmit(copy.data(), int(count)) == 0;
}

// count zero bytes; false at the first piece the printer did not take.
bool SendZeros(size_t count, Progress* progress) {
    static const unsigned char kZeros[kPieceBytes] = {};
    for (size_t left = count; left > 0;) {
        const size_t piece = std::min(left, kPieceBytes);
        if (!SendPiece(kZeros, piece)) return false;
        if (progress) progress->Advance(piece);
        left -= piece;
    }
    return true;
}

} // namespace

void SetStalledAfter(std::chrono::milliseconds time) {
    stalledAfter = time;
}

bool SendCommand(const unsigned char* bytes, size_t size, Progress* progress) {
    for (size_t at = 0; at < size; at += kPieceBytes) {
        if (StopRequested()) return at == 0 || SendZeros(size - at, progress);
        const size_t count = std::min(kPieceBytes, size - at);
        const auto started = Clock::now();
        if (!SendPiece(bytes + at, count)) {
            if (LinkMayStillTakeBytes(started)) SendZeros(size - at, nullptr);
            return false;
        }
        if (progress) progress->Advance(count);
    }
    return true;
}

bool SendStream(const unsigned char* bytes, size_t size, Progress* progress) {
    for (size_t at = 0; at < size && !StopRequested(); at += kPieceBytes) {
        const size_t count = std::min(kPieceBytes, size - at);
        if (!SendPiece(bytes + at, count)) return false;
        if (progress) progress->Advance(count);
    }
    return true;
}

bool CompleteSdkCommand(const std::function<int()>& command, size_t longest) {
    const auto started = Clock::now();
    if (command() == 0) return true;
    if (LinkMayStillTakeBytes(started)) SendZeros(longest, nullptr);
    return false;
}
