// The GS v 0 raster bit-image command: 1D 76 30 00, bytes per row and row count (each two
// bytes, little-endian), then the rows top first, bit 7 the leftmost dot, 1 = printed.
#ifndef ORVEL_RASTER_GS_V0_RASTER_H
#define ORVEL_RASTER_GS_V0_RASTER_H

#include <vector>

constexpr int kGsV0HeaderSize = 8;

// Appends the eight header bytes for a raster of rowCount rows of bytesPerRow bytes.
void AppendGsV0Header(std::vector<unsigned char>& out, int bytesPerRow, int rowCount);
// Appends the whole command: header, then rowCount rows of bytesPerRow bytes from rows.
void AppendGsV0Raster(std::vector<unsigned char>& out, const unsigned char* rows, int bytesPerRow,
                      int rowCount);

// Appends the command for the band of at most bandRows rows starting at row firstRow of a
// raster of totalRows rows (y = the rows the band holds). Returns the band's row count.
int AppendGsV0Band(std::vector<unsigned char>& out, const unsigned char* rows, int bytesPerRow,
                   int totalRows, int firstRow, int bandRows);

#endif
