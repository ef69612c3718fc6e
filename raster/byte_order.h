// The two byte orders of the printer commands: ESC/POS values (GS v 0, GS L, FS q records)
// are little-endian; the printer family's own 0x11 and 0x13 commands are high byte first.
#ifndef ORVEL_RASTER_BYTE_ORDER_H
#define ORVEL_RASTER_BYTE_ORDER_H

#include <vector>

// Argument taken modulo 256: a negative value gives its two's-complement low byte.
inline unsigned char LowByte(int value) {
    return static_cast<unsigned char>(value & 0xFF);
}

inline void AppendLittleEndian16(std::vector<unsigned char>& out, int value) {
    out.push_back(LowByte(value));
    out.push_back(LowByte(value >> 8));
}

inline void AppendHighByteFirst16(std::vector<unsigned char>& out, int value) {
    out.push_back(LowByte(value >> 8));
    out.push_back(LowByte(value));
}

#endif
