// A picture whose raster rows can be told apart, for tests of how a picture is cut into GS v 0
// bands: a 1-bit BMP 32 dots wide (4 bytes per row) or any multiple of that, so there is no
// padding to whiten, with a light-first palette, so every stored byte goes out unchanged; and
// the bands it must go out as.
#ifndef ORVEL_TESTS_BITMAP_BANDS_H
#define ORVEL_TESTS_BITMAP_BANDS_H

#include "escpos_bytes.h"

#include <vector>

constexpr int kNumberedRowBytes = 4;

// Raster row t (top row 0) of rowBytes bytes (a multiple of 4): unique for every t below 65536.
Bytes NumberedRow(int t, int rowBytes = kNumberedRowBytes);
// The BMP file of rows 0 … height - 1 (stored bottom row first, as BMP files are).
Bytes NumberedRowsBmp(int height, int rowBytes = kNumberedRowBytes);
// The GS v 0 command carrying raster rows first … first + count - 1.
Bytes NumberedRowsBand(int first, int count, int rowBytes = kNumberedRowBytes);
// The commands of consecutive bands of the given sizes, from the top row on.
Bytes NumberedRowsBands(const std::vector<int>& bandRows, int rowBytes = kNumberedRowBytes);

#endif
