// The BMP image record: reading a file into it and writing it back, per depth.
#ifndef ORVEL_IMAGECONV_BMP_RECORD_H
#define ORVEL_IMAGECONV_BMP_RECORD_H

#include "bmp_format.h"

// True when a width and height fit the record's pixel grid.
inline bool BmpSizeFits(long long width, long long height) {
    return width >= 0 && height >= 0 && width <= kBmpRecordMaxSide && height <= kBmpRecordMaxSide;
}

// True when rec has its headers and a size its pixel grid holds.
bool BmpRecordUsable(const tagBITMAPINFO* rec);

#endif
