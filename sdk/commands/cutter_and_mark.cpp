// Cuts, the cutter mode, black-mark offsets and the feeds to the black mark.
#include "commands/command_send.h"
#include "orvelprintsdk.h"
#include "raster/byte_order.h"

#include <vector>

namespace {

constexpr int kCutPauseMs = 20;
constexpr int kMarkOffsetPauseMs = 100;
constexpr int kMaxMarkOffset = 1600;
constexpr unsigned char kOffsetOfCut = 0x33;
constexpr unsigned char kOffsetOfPrint = 0x11;

// 13 74 which 78 nH nL. Only the upper limit refuses; a negative offset goes out as its
// two's-complement bytes. The pause lets the printer store the setting.
int SendMarkOffset(unsigned char which, int dots) {
    if (dots > kMaxMarkOffset) return 1;
    std::vector<unsigned char> command{0x13, 0x74, which, 0x78};
    AppendHighByteFirst16(command, dots);
    return SendCommand(command, kMarkOffsetPauseMs, PauseRule::kAfterSuccess);
}

unsigned char Flag(int mode) {
    return mode != 0 ? 0x01 : 0x00;
}

} // namespace

extern "C" int PrintCutpaper(int mode) {
    return SendCommand({0x1B, static_cast<unsigned char>(mode != 0 ? 0x6D : 0x69)}, kCutPauseMs,
                       PauseRule::kAlways);
}

int SetCutterMode(int mode) {
    return SendCommand({0x12, 0x41, Flag(mode)});
}

extern "C" int SetMarkoffsetcut(int dots) {
    return SendMarkOffset(kOffsetOfCut, dots);
}

extern "C" int SetMarkoffsetprint(int dots) {
    return SendMarkOffset(kOffsetOfPrint, dots);
}

int SetMarkoffset(int dots) {
    return SendMarkOffset(kOffsetOfPrint, dots);
}

extern "C" int PrintMarkposition(void) {
    return SendCommand({0x0C});
}

extern "C" int PrintMarkpositionprint(void) {
    return SendCommand({0x1B, 0x0C});
}

extern "C" int PrintMarkpositioncut(void) {
    return SendCommand({0x1D, 0x0C});
}

extern "C" int PrintMarkcutpaper(int mode) {
    return SendCommand({0x1D, 0x56, 0x42, Flag(mode)});
}
