// The orientation tag of an EXIF block, as a JPEG's APP1 segment carries it.
#ifndef ORVEL_IMAGECONV_EXIF_ORIENTATION_H
#define ORVEL_IMAGECONV_EXIF_ORIENTATION_H

#include <cstddef>

// The orientation (1 to 8) of the APP1 payload `data` ("Exif\0\0", then a TIFF header and its
// first directory); 1 (upright) when there is none or the block is malformed.
int ExifOrientation(const unsigned char* data, size_t size);

#endif
