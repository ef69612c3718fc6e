// Page mode (the printer collects a page and prints it as a whole) and rotation mode (the
// printer collects lines of text and barcodes and prints them rotated). Only rotation mode
// has state in the SDK: whether it was last switched on.
#include "commands/barcode_data.h"
#include "commands/command_send.h"
#include "connection/c_boundary.h"
#include "connection/link_state.h"
#include "orvelprintsdk.h"
#include "raster/byte_order.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

int Rotation_mode = 0;

namespace {

using Command = std::vector<unsigned char>;
using MaybeCommand = std::optional<Command>;

constexpr int kMaxPageWidth = 576;
constexpr int kMaxPageHeight = 640;
constexpr size_t kRotationCodeLimit = 64; // the printer's buffer for one rotated barcode line
constexpr int kRotationTypeShortDigits = 12;
constexpr size_t kMaxShortDigits = 14;
constexpr unsigned char kRotationCodeEnd = 0x03;

// Only the required digits are sent.
bool AppendFixedDigits(Command& out, const unsigned char* data, size_t length, size_t count,
                       bool leadingZero) {
    if (!HasLeadingDigits(data, length, count, leadingZero)) return false;
    AppendBytes(out, data, count);
    return true;
}

// Digit data in pairs after 89, an odd last digit after 88; other data after 88 as it is.
void AppendPackedCode(Command& out, const unsigned char* data, size_t length) {
    if (!AllDigits(data, length)) {
        out.push_back(0x88);
        AppendBytes(out, data, length);
        return;
    }
    out.push_back(0x89);
    AppendDigitPairs(out, data, length);
    if (length % 2 == 1) {
        out.push_back(0x88);
        out.push_back(data[length - 1]);
    }
}

// Appends the data of one rotated barcode type and its end bytes; false when refused.
bool AppendRotationCode(Command& out, int type, const unsigned char* data, size_t length) {
    switch (type) {
    case 0: // digit pairs only, an odd last digit dropped
        if (!AllDigits(data, length)) return false;
        AppendBytes(out, data, length - length % 2);
        break;
    case 2:
        AppendPackedCode(out, data, length);
        break;
    case 3:
        if (!AppendFixedDigits(out, data, length, 11, false)) return false;
        break;
    case 4:
        if (!AppendFixedDigits(out, data, length, 12, false)) return false;
        break;
    case 5:
        if (!AppendFixedDigits(out, data, length, 11, true)) return false;
        break;
    case 6:
        if (!AppendFixedDigits(out, data, length, 7, false)) return false;
        break;
    case 1:
    case 7:
    case 8:
        AppendBytes(out, data, length);
        break;
    case kRotationTypeShortDigits: {
        size_t kept = length - length % 2;
        if (kept > kMaxShortDigits || !AllDigits(data, kept)) return false;
        AppendBytes(out, data, kept);
        out.push_back(kRotationCodeEnd);
        out.push_back(0x00);
        return true;
    }
    default: // negative
        return false;
    }
    out.push_back(kRotationCodeEnd);
    return true;
}

MaybeCommand BuildRotationCode(int position, int width, int height, int type,
                               const unsigned char* data, size_t length) {
    if (CurrentLink().Rotation_mode == 0 || length < 2) return std::nullopt;
    if (type > 8 && type != kRotationTypeShortDigits) type = 2;
    Command command{0x1B,
                    0x62,
                    LowByte(position < 72 ? position : 0),
                    LowByte(width >= 2 && width <= 6 ? width : 2),
                    LowByte(height >= 1 && height <= 10 ? height : 1),
                    LowByte(type)};
    if (!AppendRotationCode(command, type, data, length)) return std::nullopt;
    if (command.size() > kRotationCodeLimit) return std::nullopt;
    return command;
}

// A write of length 0 (an empty transfer on USB): 0 on an open link, 1 on a closed one.
int SendNothing() {
    static const unsigned char kNoBytes[1] = {0};
    return SendCommand(kNoBytes, 0);
}

// 0x11 commands carry their values high byte first.
Command PageCommand(std::initializer_list<unsigned char> head, int first, int second) {
    Command command(head);
    AppendHighByteFirst16(command, first);
    AppendHighByteFirst16(command, second);
    return command;
}

} // namespace

extern "C" int SetPagemode(int mode, int width, int height) {
    if (mode != 1) return SendCommand({0x11, 0x22});
    // An oversized page sends the mode switch alone.
    if (width > kMaxPageWidth || height > kMaxPageHeight) return SendCommand({0x11, 0x21});
    return Guarded(1, [width, height] {
        return SendCommand(PageCommand({0x11, 0x21, 0x11, 0x23}, width, height));
    });
}

// Out-of-range page values build no command: the write of length 0 sends nothing and
// reports the link's state.
extern "C" int SetPagestartposition(int x, int y) {
    if (x > kMaxPageWidth || y > kMaxPageHeight) return SendNothing();
    return Guarded(1, [x, y] { return SendCommand(PageCommand({0x11, 0x24}, x, y)); });
}

extern "C" int SetPagedirection(int direction) {
    if (direction > 3) return SendNothing();
    return SendCommand({0x11, 0x25, LowByte(direction)});
}

extern "C" int PrintPagedata(void) {
    return SendCommand({0x11, 0x0C});
}

// The two mode switches record the new mode whatever their write's result.
extern "C" int SetRotation_Intomode(void) {
    return SendBuiltCommand([]() -> MaybeCommand {
        CurrentLink().Rotation_mode = 1;
        return Command{0x13, 0x44};
    });
}

extern "C" int PrintRotation_Data(void) {
    return SendBuiltCommand([]() -> MaybeCommand {
        CurrentLink().Rotation_mode = 0;
        return Command{0x0B};
    });
}

extern "C" int PrintRotation_Sendtext(const char* text, int flag) {
    if (text == nullptr) return 1;
    return SendBuiltCommand([text, flag]() -> MaybeCommand {
        if (CurrentLink().Rotation_mode == 0) return std::nullopt;
        Command command(text, text + std::strlen(text));
        if (flag != 1) command.push_back(0x0A);
        return command;
    });
}

extern "C" int PrintRotation_Changeline(void) {
    return SendBuiltCommand([]() -> MaybeCommand {
        if (CurrentLink().Rotation_mode == 0) return std::nullopt;
        return Command{0x0A};
    });
}

extern "C" int SetRotation_Leftspace(int n) {
    return SendBuiltCommand([n]() -> MaybeCommand {
        if (CurrentLink().Rotation_mode == 0) return std::nullopt;
        return Command{0x13, 0x76, LowByte(n <= 71 ? n : 0)};
    });
}

extern "C" int PrintRotation_Sendcode(int position, int width, int height, int type,
                                      const char* data) {
    if (data == nullptr) return 1;
    return SendBuiltCommand([=]() -> MaybeCommand {
        return BuildRotationCode(position, width, height, type,
                                 reinterpret_cast<const unsigned char*>(data), std::strlen(data));
    });
}
