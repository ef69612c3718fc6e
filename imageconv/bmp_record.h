// The BMP image record: reading a file into it and writing it back, per depth.
#ifndef ORVEL_IMAGECONV_BMP_RECORD_H
#define ORVEL_IMAGECONV_BMP_RECORD_H

#include "include/monobmp.h"

#include <cstddef>

static_assert(sizeof(BmpRecordFileHeader) == 14, "BMP file header is 14 bytes on disk");
static_assert(sizeof(BmpRecordInfoHeader) == 40, "BMP information header is 40 bytes on disk");

// Bytes of one BMP row of `width` pixels at `depth` bits, padded to 4 bytes.
inline size_t BmpRowBytes(unsigned depth, size_t width) {
    return (depth * width + 31) / 32 * 4;
}

// True when a width and height fit the record's pixel grid.
inline bool BmpSizeFits(long long width, long long height) {
    return width >= 0 && height >= 0 && width <= kBmpRecordMaxSide && height <= kBmpRecordMaxSide;
}

// True when rec has its headers and a size its pixel grid holds.
bool BmpRecordUsable(const tagBITMAPINFO* rec);

#endif
