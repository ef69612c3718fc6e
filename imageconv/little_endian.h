// Little-endian fields of BMP headers, read from and written into byte arrays.
#ifndef ORVEL_IMAGECONV_LITTLE_ENDIAN_H
#define ORVEL_IMAGECONV_LITTLE_ENDIAN_H

#include <cstdint>

// Builds and splits integers one byte at a time with shifts, so neither the host's byte order nor
// the alignment of p matters.
inline uint16_t ReadLe16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t ReadLe32(const unsigned char* p) {
    // Widened before shifting, since a top byte of 0x80 or more shifted by 24 would overflow int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void WriteLe16(unsigned char* p, uint32_t v) {
    // Bits above the low 16 are dropped: 0x12345 is stored as 45 23.
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void WriteLe32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

#endif
