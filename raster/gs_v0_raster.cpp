/*
 * Builds GS v 0 commands by appending to a caller's byte vector, so several can be chained in one
 * buffer. A band is cut from a larger raster by moving the row pointer and shortening the count.
 */
#include "raster/gs_v0_raster.h"

#include "raster/byte_order.h"

#include <cstddef>

void AppendGsV0Header(std::vector<unsigned char>& out, int bytesPerRow, int rowCount) {
    out.insert(out.end(), {0x1D, 0x76, 0x30, 0x00});
    AppendLittleEndian16(out, bytesPerRow);
    AppendLittleEndian16(out, rowCount);
}

void AppendGsV0Raster(std::vector<unsigned char>& out, const unsigned char* rows, int bytesPerRow,
                      int rowCount) {
    AppendGsV0Header(out, bytesPerRow, rowCount);
    // An empty raster still gets its eight header bytes, but rows is not read.
    if (bytesPerRow > 0 && rowCount > 0)
        out.insert(out.end(), rows, rows + static_cast<size_t>(bytesPerRow) * rowCount);
}

int AppendGsV0Band(std::vector<unsigned char>& out, const unsigned char* rows, int bytesPerRow,
                   int totalRows, int firstRow, int bandRows) {
    // With 100 rows, firstRow 96 and bandRows 24, the count is 4; a start past the end gives 0 and
    // a header alone.
    int count = totalRows - firstRow;
    if (count > bandRows) count = bandRows;
    if (count < 0) count = 0;
    AppendGsV0Raster(out, rows + static_cast<size_t>(firstRow) * bytesPerRow, bytesPerRow, count);
    return count;
}
