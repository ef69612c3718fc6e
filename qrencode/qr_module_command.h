// The printer family's QR module command 13 52: a host-encoded QR symbol sent as masked module
// rows. Built by the SDK and by the print data library, read back by tests and tools.
//
//   13 52 r  size^H  width^H  S^H  third^H  rows...  last
//
// r is a random byte 0-254 sent unmasked; H is the header mask; width is the row width in
// modules rounded up to whole bytes (8 * B, B = ceil(S / 8)); rows are S rows of B bytes, top
// row first, bit 7 the leftmost module, 1 = dark, the bits right of column S - 1 zero; row data
// byte d (counted from 0 after the header) is XORed with the data mask when d mod 10 equals
// r mod 10; last is 01 or 00, unmasked.
#ifndef ORVEL_QRENCODE_QR_MODULE_COMMAND_H
#define ORVEL_QRENCODE_QR_MODULE_COMMAND_H

#include <vector>

class CQR_Encode;

constexpr unsigned char kQrModuleHeaderMask = 0x5A;
constexpr unsigned char kQrModuleDataMask = 0xC3;
constexpr int kQrModuleHeaderSize = 7;
constexpr int kQrModuleMaskPeriod = 10;

// The bytes of the command that the two callers choose: the size value follows each caller's
// own rule, the third byte is its argument's low byte.
struct QrModuleCommandFields {
    unsigned char random = 0; // 0-254
    unsigned char size = 0;
    unsigned char third = 0;
    bool lastOne = false;
};

// Bytes per module row, and the whole command's length, for a symbol of S modules per side.
inline int QrModuleRowBytes(int symbolSize) {
    return (symbolSize + 7) / 8;
}
inline int QrModuleCommandLength(int symbolSize) {
    return kQrModuleHeaderSize + symbolSize * QrModuleRowBytes(symbolSize) + 1;
}

// A random byte 0-254 from the C library's generator (never seeded here).
unsigned char DrawQrModuleRandom();

// Writes the command for the finished symbol of encoder into out. Returns its length, or -1
// (nothing written) when capacity is too small or the encoder holds no symbol.
int WriteQrModuleCommand(const CQR_Encode& encoder, const QrModuleCommandFields& fields,
                         unsigned char* out, int capacity);

// The same command in a new vector (empty when the encoder holds no symbol).
std::vector<unsigned char> BuildQrModuleCommand(const CQR_Encode& encoder,
                                                const QrModuleCommandFields& fields);

// A command read back with both masks undone.
struct QrModuleCommand {
    QrModuleCommandFields fields;
    int width = 0;                   // the width byte: 8 * B
    int symbolSize = 0;              // S
    std::vector<unsigned char> rows; // S rows of B bytes, unmasked
    bool Dark(int x, int y) const {
        const int rowBytes = QrModuleRowBytes(symbolSize);
        return (rows[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
    }
};

// Reads a whole command. False unless it starts with 13 52, r is not 255, S is a QR symbol
// size (21-177), the width byte is 8 * B, the length is exactly 8 + S * B and the last byte is
// 00 or 01.
bool ParseQrModuleCommand(const unsigned char* bytes, int length, QrModuleCommand* command);

#endif
