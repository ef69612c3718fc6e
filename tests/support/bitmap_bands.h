// A picture whose raster rows can be told apart, for tests of how a picture is cut into GS v 0
// bands: a 32-dot-wide 1-bit BMP (4 bytes per row, no padding to whiten) with a light-first
// palette, so every stored byte goes out unchanged, and the bands it must go out as.
#ifndef ORVEL_TESTS_BITMAP_BANDS_H
#define ORVEL_TESTS_BITMAP_BANDS_H

#include "escpos_bytes.h"

#include <vector>

constexpr int kNumberedRowBytes = 4;

// The 4 bytes of raster row t (top row 0): unique for every t below 65536.
Bytes NumberedRow(int t);
// The BMP file of rows 0 … height - 1 (stored bottom row first, as BMP files are).
Bytes NumberedRowsBmp(int height);
// The GS v 0 command carrying raster rows first … first + count - 1.
Bytes NumberedRowsBand(int first, int count);
// The commands of consecutive bands of the given sizes, from the top row on.
Bytes NumberedRowsBands(const std::vector<int>& bandRows);

#endif
