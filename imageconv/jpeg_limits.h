// Bounds that both JPEG decoders set before libjpeg allocates for a picture.
#ifndef ORVEL_IMAGECONV_JPEG_LIMITS_H
#define ORVEL_IMAGECONV_JPEG_LIMITS_H

#include <cstdio>

#include <jpeglib.h>

// libjpeg refuses to allocate beyond this (it has no backing store to fall back on): enough for
// the coefficients of a progressive picture of the pixel limit.
long LibjpegMemoryBudget();

// Every 8 x 8 block of every component costs at least one bit of Huffman-coded data, so a file
// shorter than that cannot hold its picture; judged after the header, before libjpeg sets memory
// aside for the declared size (a progressive picture keeps all its coefficients, 128 bytes a
// block). Arithmetic coding can spend less than a bit on a block and is not judged this way.
bool TooShortForItsBlocks(const jpeg_decompress_struct* d, FILE* in);

#endif
