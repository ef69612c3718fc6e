#include "command_sending.h"

#include "orvelprintsdk.h"
#include "stop_signals.h"

#include <algorithm>
#include <vector>

namespace {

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

bool SendCommand(const unsigned char* bytes, size_t size, Progress* progress) {
    for (size_t at = 0; at < size; at += kPieceBytes) {
        if (StopRequested()) return at == 0 || SendZeros(size - at, progress);
        const size_t count = std::min(kPieceBytes, size - at);
        if (!SendPiece(bytes + at, count)) {
            SendZeros(size - at, nullptr);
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

bool CompleteSdkCommand(int result, size_t longest) {
    if (result == 0) return true;
    SendZeros(longest, nullptr);
    return false;
}
