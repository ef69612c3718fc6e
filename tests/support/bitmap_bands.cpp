#include "bitmap_bands.h"

#include "image_fixtures.h"

Bytes NumberedRow(int t) {
    return {uint8_t(t >> 8), uint8_t(t), uint8_t(~t), 0x5A};
}

Bytes NumberedRowsBmp(int height) {
    Bytes stored;
    for (int t = height - 1; t >= 0; --t) {
        Bytes row = NumberedRow(t);
        stored.insert(stored.end(), row.begin(), row.end());
    }
    return MakeBmp(8 * kNumberedRowBytes, height, 1, kLightFirstPalette, stored);
}

Bytes NumberedRowsBand(int first, int count) {
    Bytes band{GS, 0x76, 0x30, 0x00, kNumberedRowBytes, 0, uint8_t(count), uint8_t(count >> 8)};
    for (int t = first; t < first + count; ++t) {
        Bytes row = NumberedRow(t);
        band.insert(band.end(), row.begin(), row.end());
    }
    return band;
}

Bytes NumberedRowsBands(const std::vector<int>& bandRows) {
    Bytes all;
    int first = 0;
    for (int count : bandRows) {
        Bytes band = NumberedRowsBand(first, count);
        all.insert(all.end(), band.begin(), band.end());
        first += count;
    }
    return all;
}
