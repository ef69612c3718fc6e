// How a 1-bit BMP file becomes printer raster rows: pixel data at offset 62 (right after a
// two-entry palette), the palette order from the byte at offset 54 (0: the first entry is the
// dark one), rows reversed (the file's last row is the top raster row), the BMP stride (padding
// included) as the raster row length. Every dot inside the image keeps its colour (complemented
// for a dark-first palette); every bit past the image width and every padding byte is 0, white.
#ifndef ORVEL_RASTER_BMP_RASTER_RULES_H
#define ORVEL_RASTER_BMP_RASTER_RULES_H

#include <cstddef>
#include <vector>

constexpr size_t kBmpHeaderSize = 54;
constexpr size_t kBmpPixelDataOffset = 62;
constexpr int kBmpRasterMaxRowBytes = 0xFFFF; // a two-byte field of the raster command
constexpr int kBmpRasterMaxRows = 0xFFFF;

struct BmpRasterLayout {
    int width = 0;       // dots
    int height = 0;      // rows
    int bytesPerRow = 0; // the BMP stride
    bool darkFirst = false;
};

// Reads the layout (all but the palette order) from the 54 header bytes of a file of fileSize
// bytes. False (refused) for a wrong signature, a depth other than 1, a width or height of zero
// or less or too large for the raster command, or a file shorter than 62 + height x stride.
bool ReadBmpRasterLayout(const unsigned char* header, unsigned long long fileSize,
                         BmpRasterLayout& layout);

// The byte at file offset 54, the first palette entry's blue byte: 0 means dark-first.
inline bool IsDarkFirstPalette(unsigned char byteAt54) {
    return byteAt54 == 0;
}

// Turns height x stride pixel bytes (file offset 62 on, bottom row first) into raster rows,
// top row first, at rows (the same size).
void BuildBmpRasterRows(const BmpRasterLayout& layout, const unsigned char* pixels,
                        unsigned char* rows);

// Both steps on a whole file held in memory; false when refused.
bool BmpFileToRasterRows(const unsigned char* file, size_t fileSize, BmpRasterLayout& layout,
                         std::vector<unsigned char>& rows);

#endif
