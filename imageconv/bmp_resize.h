// Bicubic resize of the BMP image record and the resize command that the settings drive.
#ifndef ORVEL_IMAGECONV_BMP_RESIZE_H
#define ORVEL_IMAGECONV_BMP_RESIZE_H

#include "include/monobmp.h"

// Copies a file byte for byte in chunks of 1000 bytes: 1 when done, 0 when either file cannot
// be opened or a read or write fails.
int BmpResizeCopyFile(const char* src, const char* dst);

#endif
