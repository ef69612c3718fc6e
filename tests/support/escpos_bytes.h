// Named control bytes and small byte-sequence helpers for tests.
#ifndef ORVEL_TESTS_ESCPOS_BYTES_H
#define ORVEL_TESTS_ESCPOS_BYTES_H

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

constexpr uint8_t LF = 0x0A;
constexpr uint8_t HT = 0x09;
constexpr uint8_t DLE = 0x10;
constexpr uint8_t EOT = 0x04;
constexpr uint8_t ESC = 0x1B;
constexpr uint8_t FS = 0x1C;
constexpr uint8_t GS = 0x1D;

// The bytes of a text, without its terminating zero.
inline Bytes TextBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The GS v 0 raster command a test expects: header with little-endian sizes, then the rows.
inline Bytes GsV0(int bytesPerRow, int rows, const Bytes& data) {
    return Concat({{GS, 0x76, 0x30, 0x00, uint8_t(bytesPerRow), uint8_t(bytesPerRow >> 8),
                    uint8_t(rows), uint8_t(rows >> 8)},
                   data});
}

// "1B 40 0A" for failure messages.
std::string Hex(const Bytes& bytes);

#endif
