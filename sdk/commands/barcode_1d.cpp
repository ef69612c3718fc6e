// Linear barcodes drawn by the printer's own engine: module width, bar height and HRI
// settings, then GS k with the checked data, all in one write so that refused data leaves
// the printer's barcode settings untouched too.
#include "commands/barcode_data.h"
#include "commands/command_send.h"
#include "connection/c_boundary.h"
#include "orvelprintsdk.h"
#include "raster/byte_order.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

using Command = std::vector<unsigned char>;

constexpr size_t kCommandLimit = 256; // the printer family's barcode command buffer
constexpr int kMinBarHeight = 24;
constexpr int kMaxBarHeight = 250;
constexpr int kLastType = 10;
constexpr int kTypeCode93 = 9;
constexpr int kTypeCode128 = 10;
constexpr unsigned char kCode128Switch = 0x7B; // followed by 43 (code set C) or 42 (B)

int ModuleWidth(int width) {
    return width >= 2 && width <= 6 ? width : 2;
}

// Heights outside the printer's range are brought to its nearest end.
int BarHeight(int height) {
    return std::clamp(height, kMinBarHeight, kMaxBarHeight);
}

// Only the required digits are sent, then the terminator.
bool AppendFixedDigits(Command& out, const unsigned char* data, size_t length, size_t count,
                       bool leadingZero) {
    if (!HasLeadingDigits(data, length, count, leadingZero)) return false;
    AppendBytes(out, data, count);
    out.push_back(0x00);
    return true;
}

// Digit data goes in code set C, two digits per byte, an odd last digit in code set B;
// any other data goes in code set B as it is. The count byte covers the switches.
void AppendCode128(Command& out, const unsigned char* data, size_t length) {
    if (!AllDigits(data, length)) {
        out.push_back(LowByte(static_cast<int>(length + 2)));
        out.push_back(kCode128Switch);
        out.push_back(0x42);
        AppendBytes(out, data, length);
        return;
    }
    out.push_back(LowByte(static_cast<int>(length / 2 + (length % 2 == 0 ? 2 : 5))));
    out.push_back(kCode128Switch);
    out.push_back(0x43);
    AppendDigitPairs(out, data, length);
    if (length % 2 == 1) {
        out.push_back(kCode128Switch);
        out.push_back(0x42);
        out.push_back(data[length - 1]);
    }
}

unsigned char SymbologyByte(int type) {
    if (type == kTypeCode93) return 0x48;
    if (type == kTypeCode128) return 0x49;
    return static_cast<unsigned char>(type);
}

// Appends the symbology byte and the data of one type; false when the data rule fails.
bool AppendSymbol(Command& out, int type, const unsigned char* data, size_t length) {
    out.push_back(SymbologyByte(type));
    switch (type) {
    case 0: // UPC-A
        return AppendFixedDigits(out, data, length, 11, false);
    case 1: // UPC-E
        return AppendFixedDigits(out, data, length, 11, true);
    case 2: // EAN-13
    case 7:
        return AppendFixedDigits(out, data, length, 12, false);
    case 3: // EAN-8
    case 8:
        return AppendFixedDigits(out, data, length, 7, false);
    case 5: // ITF: digit pairs only, an odd last digit is dropped
        if (!AllDigits(data, length)) return false;
        AppendBytes(out, data, length - length % 2);
        out.push_back(0x00);
        return true;
    case kTypeCode93:
        out.push_back(LowByte(static_cast<int>(length)));
        AppendBytes(out, data, length);
        return true;
    case kTypeCode128:
        AppendCode128(out, data, length);
        return true;
    default: // 4 CODE39, 6 CODABAR
        AppendBytes(out, data, length);
        out.push_back(0x00);
        return true;
    }
}

// The whole command, or nothing when the type is negative, the data rule fails or the
// command would not fit the printer's barcode buffer.
std::optional<Command> BuildBarcode(int width, int height, int hriFont, int hriPosition, int type,
                                    const unsigned char* data, size_t length) {
    if (type < 0) return std::nullopt;
    type = std::min(type, kLastType);
    Command command{0x1D, 0x77, LowByte(ModuleWidth(width)),
                    0x1D, 0x68, LowByte(BarHeight(height)),
                    0x1D, 0x66, LowByte(hriFont <= 1 ? hriFont : 0),
                    0x1D, 0x48, LowByte(hriPosition <= 3 ? hriPosition : 0),
                    0x1D, 0x6B};
    if (!AppendSymbol(command, type, data, length)) return std::nullopt;
    if (command.size() > kCommandLimit) return std::nullopt;
    return command;
}

} // namespace

extern "C" int Print1Dbar(int width, int height, int hriFont, int hriPosition, int type,
                          const char* data) {
    if (data == nullptr) return 1;
    return Guarded(1, [&] {
        const auto* bytes = reinterpret_cast<const unsigned char*>(data);
        std::optional<Command> command =
            BuildBarcode(width, height, hriFont, hriPosition, type, bytes, std::strlen(data));
        if (!command) return 1;
        return SendCommand(*command);
    });
}
