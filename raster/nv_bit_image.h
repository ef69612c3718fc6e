// The non-volatile bit-image definition (FS q): 1C 71 n, then per image xL xH yL yH (x the
// width in bytes, y the height in 8-dot units) and 8·x·y bytes in column order: for each dot
// column from the left, y bytes top to bottom, bit 7 the topmost dot, 1 = printed.
#ifndef ORVEL_RASTER_NV_BIT_IMAGE_H
#define ORVEL_RASTER_NV_BIT_IMAGE_H

#include <cstddef>
#include <vector>

constexpr size_t kNvImageBufferSize = 65536;      // column data of one image
constexpr size_t kNvDefinitionMaxBytes = 0x30000; // the whole FS q command
constexpr int kNvMaxImages = 255;                 // n is one byte

// Column data of a raster (rows top first, bytesPerRow bytes each) into out, which holds
// capacity bytes. Returns 8 · bytesPerRow · ceil(rowCount / 8), or -1 when that exceeds
// capacity (nothing written). Rows past rowCount give 0 bits.
long BuildNvColumns(const unsigned char* rows, int bytesPerRow, int rowCount, unsigned char* out,
                    size_t capacity);

// 1C 71 n.
void AppendNvDefinitionHead(std::vector<unsigned char>& out, int imageCount);
// xL xH yL yH and the column data of one image.
void AppendNvImageRecord(std::vector<unsigned char>& out, int widthBytes, int heightUnits,
                         const unsigned char* columns, size_t columnBytes);

#endif
