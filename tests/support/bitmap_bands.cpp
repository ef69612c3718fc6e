/*
 * Builds test pictures and the raster commands expected for them from one row generator, so a
 * picture and its bands agree byte for byte on what row t holds.
 */
#include "bitmap_bands.h"

#include "image_fixtures.h"

Bytes NumberedRow(int t, int rowBytes) {
    Bytes row{uint8_t(t >> 8), uint8_t(t), uint8_t(~t), 0x5A};
    for (int i = 4; i < rowBytes; ++i)
        row.push_back(uint8_t(t * 3 + i));
    return row;
}

Bytes NumberedRowsBmp(int height, int rowBytes) {
    Bytes stored;
    // BMP files store the bottom row first, so for height 3 the rows are appended as 2, 1, 0.
    for (int t = height - 1; t >= 0; --t) {
        Bytes row = NumberedRow(t, rowBytes);
        stored.insert(stored.end(), row.begin(), row.end());
    }
    return MakeBmp(8 * rowBytes, height, 1, kLightFirstPalette, stored);
}

Bytes NumberedRowsBand(int first, int count, int rowBytes) {
    // Both sizes go low byte first: 300 rows become 0x2C, 0x01.
    Bytes band{GS,
               0x76,
               0x30,
               0x00,
               uint8_t(rowBytes),
               uint8_t(rowBytes >> 8),
               uint8_t(count),
               uint8_t(count >> 8)};
    for (int t = first; t < first + count; ++t) {
        Bytes row = NumberedRow(t, rowBytes);
        band.insert(band.end(), row.begin(), row.end());
    }
    return band;
}

Bytes NumberedRowsBands(const std::vector<int>& bandRows, int rowBytes) {
    Bytes all;
    int first = 0;
    for (int count : bandRows) {
        Bytes band = NumberedRowsBand(first, count, rowBytes);
        all.insert(all.end(), band.begin(), band.end());
        // Row numbers run on across bands: sizes {3, 2} give rows 0-2, then 3-4.
        first += count;
    }
    return all;
}
