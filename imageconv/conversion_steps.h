// The chain's steps on streams it has opened itself: the intermediate file is created once,
// exclusively, and written and read back through that one descriptor.
#ifndef ORVEL_IMAGECONV_CONVERSION_STEPS_H
#define ORVEL_IMAGECONV_CONVERSION_STEPS_H

#include <cstdio>

// JPEG from `in` to the BMP of switch_jpeg_picture in `out`, which must be opened for reading
// and writing at offset 0: 0 written, -1 refused or failed (out then holds a partial file).
int DecodeJpegToBmp(FILE* in, FILE* out);
// PNG from `in` to the BMP of switch_png_picture, rows decoded one at a time. The BMP goes to
// `out` (opened for reading and writing at offset 0) or, when out is null, to dstPath, which is
// created only once the header has been accepted and removed again when decoding fails.
// 0 written, -1 refused or failed.
int DecodePngToBmp(FILE* in, FILE* out, const char* dstPath);
// OneBitBmpConvert on an open BMP stream, read from its start.
int OneBitBmpConvertFile(FILE* in, const char* dst);

#endif
