// 1-bit BMP files read from disk with the BMP raster rules, for the raster command and for the
// non-volatile bit-image definition. Both libraries read files through these, so the same file
// gives the same dots in both; each passes its own 54-byte `header` buffer.
#ifndef ORVEL_RASTER_BMP_FILE_H
#define ORVEL_RASTER_BMP_FILE_H

#include "fileio/regular_file.h"
#include "raster/bmp_raster_rules.h"

#include <cstdio>
#include <string>
#include <vector>

constexpr long long kNvFileMaxBytes = 1048576; // files for the definition: 1 MiB at most
constexpr size_t kNvListMaxBytes = 1023;       // the list's working copy holds 1024 bytes

// Reads an open file from its start: the 54 header bytes into header, then the palette's first
// byte and the pixel rows, as raster rows top first. False when the file is refused or holds
// less than its header claims; nothing is read past its data.
bool ReadBmpRaster(FILE* f, unsigned char* header, BmpRasterLayout& layout,
                   std::vector<unsigned char>& rows);

// One file in the column layout of the non-volatile bit images: data (65536 bytes) gets the
// columns, *widthBytes the stride, *heightUnits ceil(height / 8). Returns the byte count, or -1
// (outputs untouched) for a null argument, or a missing, refused or too large file or image; a
// path that is not a regular file (a FIFO, a device, a folder) is refused without waiting.
int ReadBmpNvColumns(const char* path, unsigned char* header, int* widthBytes, int* heightUnits,
                     unsigned char* data);

// The FS q definition of the first count files of a ';'-separated list (later paths ignored, a
// trailing ';' accepted). False when refused: a count outside 1-255, a list over 1023 bytes, an
// empty path, an unusable file, or a command over commandMaxBytes.
bool BuildNvDefinition(int count, const char* list, size_t commandMaxBytes, unsigned char* header,
                       std::vector<unsigned char>& command);

#endif
