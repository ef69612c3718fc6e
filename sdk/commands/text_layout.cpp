// Character size and emphasis, alignment, spacing, margins, tab stops, code pages and the
// line and dot feeds: one short command each, sent in one write.
#include "commands/command_send.h"
#include "commands/utf8_encoding.h"
#include "connection/link_state.h"
#include "orvelprintsdk.h"
#include "raster/byte_order.h"

#include <algorithm>

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kFs = 0x1C;
constexpr unsigned char kGs = 0x1D;
constexpr int kDialectTwoByteBold = 2;
constexpr int kMaxTabStops = 32;
constexpr int kCommandModePauseMs = 20;

// Only the upper bound is corrected: values below the range pass as their low byte.
int AtMostOne(int value) {
    return value > 1 ? 1 : value;
}

// Weighted sums are formed in unsigned arithmetic so that extreme arguments wrap instead of
// overflowing; only the low byte is sent anyway.
unsigned char WeightedLowByte(int d, int a, unsigned weightA, int b, unsigned weightB, int c,
                              unsigned weightC) {
    unsigned sum = static_cast<unsigned>(d) + weightA * static_cast<unsigned>(a) +
                   weightB * static_cast<unsigned>(b) + weightC * static_cast<unsigned>(c);
    return static_cast<unsigned char>(sum & 0xFF);
}

unsigned char OnOff(int on) {
    return on == 1 ? 0x01 : 0x00;
}

unsigned char Either(bool condition, unsigned char yes, unsigned char no) {
    return condition ? yes : no;
}

} // namespace

extern "C" int SetFont(int font) {
    return SendCommand({kEsc, 0x21, Either(font <= 0, 0x00, 0x01)});
}

extern "C" int SetSizechar(int a, int b, int c, int d) {
    unsigned char n =
        WeightedLowByte(AtMostOne(d), AtMostOne(a), 16, AtMostOne(b), 32, AtMostOne(c), 128);
    return SendCommand({kEsc, 0x21, n});
}

extern "C" int SetSizechinese(int a, int b, int c, int d) {
    unsigned char n = WeightedLowByte(d, AtMostOne(a), 8, AtMostOne(b), 4, AtMostOne(c), 128);
    return SendCommand({kFs, 0x21, n});
}

extern "C" int SetSizetext(int height, int width) {
    unsigned h = static_cast<unsigned>(height > 8 ? 1 : height);
    unsigned w = static_cast<unsigned>(width > 8 ? 1 : width);
    unsigned n = 16u * (w - 1u) + (h - 1u);
    return SendCommand({kGs, 0x21, static_cast<unsigned char>(n & 0xFF)});
}

extern "C" int SetAlignment(int n) {
    return SendCommand({kEsc, 0x61, LowByte(n <= 2 ? n : 2)});
}

extern "C" int SetAlignmentLeftRight(int side) {
    return SendCommand({kEsc, 0x61, Either(side == 2, 0x0A, 0x08)});
}

extern "C" int SetBold(int on) {
    return SendBuiltCommand([on]() -> std::optional<std::vector<unsigned char>> {
        if (CurrentLink().m_iCommmandmode == kDialectTwoByteBold)
            return std::vector<unsigned char>{kEsc, Either(on == 1, 0x47, 0x48)};
        return std::vector<unsigned char>{kEsc, 0x47, OnOff(on)};
    });
}

extern "C" int SetUline(int n) {
    return SendCommand({kEsc, 0x2D, LowByte(n == 1 || n == 2 ? n : 0)});
}

extern "C" int SetUnderline(int n) {
    return SendCommand({kEsc, 0x2D, LowByte(n > 2 ? 0 : n)});
}

extern "C" int SetItalic(int on) {
    return SendCommand({kEsc, 0x25, Either(on == 1, 0x47, 0x48)});
}

extern "C" int SetWhitemodel(int on) {
    return SendCommand({kGs, 0x42, OnOff(on)});
}

extern "C" int SetRotate(int on) {
    return SendCommand({kEsc, 0x56, OnOff(on)});
}

extern "C" int SetDirection(int on) {
    return SendCommand({kEsc, 0x7B, OnOff(on)});
}

extern "C" int SetLinespace(int dots) {
    return SendCommand({kEsc, 0x33, LowByte(dots <= 127 ? dots : 0x7F)});
}

extern "C" int SetSpacechar(int dots) {
    return SendCommand({kEsc, 0x20, LowByte(dots <= 64 ? dots : 0x40)});
}

extern "C" int SetSpacechinese(int left, int right) {
    return SendCommand(
        {kFs, 0x53, LowByte(left <= 64 ? left : 0x40), LowByte(right <= 64 ? right : 0x40)});
}

extern "C" int SetLeftmargin(int dots) {
    int value = dots <= 576 ? dots : 0;
    // The high byte is the quotient truncated toward zero, so -1 gives FF 00.
    return SendCommand({kGs, 0x4C, LowByte(value), LowByte(value / 256)});
}

// Both remember the choice, so that PrintStringUtf8 can bring it back after its own switches.
extern "C" int SetCodepage(int charset, int codetable) {
    const unsigned char set = LowByte(charset <= 10 ? charset : 0);
    const unsigned char table = LowByte(codetable <= 26 ? codetable : 0);
    return SendCodePageCommand({kEsc, 0x52, set, kEsc, 0x74, table}, [=](CodePageState& state) {
        // A set byte above 10 (from a negative charset) means nothing known to the printer.
        state.set = set <= 10 ? set : kUnknownCodePage;
        state.table = table;
    });
}

extern "C" int SetReadZKmode(int mode) {
    return SendCodePageCommand({kFs, Either(mode == 1, 0x2E, 0x26)}, [=](CodePageState& state) {
        state.twoByte = mode == 1 ? TwoByteMode::kOff : TwoByteMode::kOn;
    });
}

extern "C" int SetCommmandmode(int mode) {
    return SendBuiltCommand(
        [mode]() -> std::optional<std::vector<unsigned char>> {
            int dialect = mode == 2 ? 2 : 3;
            CurrentLink().m_iCommmandmode = dialect; // chosen even when the write then fails
            return std::vector<unsigned char>{kEsc, 0x79, LowByte(dialect)};
        },
        kCommandModePauseMs, PauseRule::kAlways);
}

extern "C" int SetCommandmode(int mode) {
    return SetCommmandmode(mode);
}

extern "C" int SetHTseat(const char* positions, int count) {
    if (positions == nullptr) return 1;
    int stops = std::clamp(count, 0, kMaxTabStops);
    unsigned char command[2 + kMaxTabStops + 1] = {kEsc, 0x44};
    std::copy(positions, positions + stops, command + 2);
    command[2 + stops] = 0x00;
    return SendCommand(command, 2 + stops + 1);
}

extern "C" int PrintNextHT(void) {
    return SendCommand({0x09});
}

extern "C" int PrintChargeRow(void) {
    return SendCommand({0x0A});
}

extern "C" int PrintChangeRow(void) {
    return PrintChargeRow();
}

extern "C" int PrintFeedline(int lines) {
    return SendCommand({kEsc, 0x64, LowByte(lines)});
}

extern "C" int PrintFeedDot(int dots) {
    return SendCommand({kEsc, 0x4A, LowByte(dots <= 250 ? dots : 0xFA)});
}
