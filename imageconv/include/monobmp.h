/*
 * libmonobmp: turns a JPEG, PNG or BMP file into a 1-bit monochrome BMP, and rescales BMP
 * files by bicubic convolution. Knows nothing of printers. No threads, no locks: callers
 * serialise their calls; the conversion settings are process-wide.
 */
#ifndef MONOBMP_H
#define MONOBMP_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Conversion entry points and settings -------------------------------------------------- */

#ifdef __cplusplus
}
#endif

/* ---- Exported without C linkage (C++ callers only) ------------------------------------------ */
#ifdef __cplusplus

/* ---- BMP image record and resize ----------------------------------------------------------- */

#include <cstdint>
#include <cstdio>

/* The BMP headers in their on-disk layout (little-endian, no padding). */
#pragma pack(push, 1)
struct BmpRecordFileHeader {
    uint16_t bfType; /* 0x4D42, "BM" */
    uint32_t bfSize;
    uint16_t bfReserved1;
    uint16_t bfReserved2;
    uint32_t bfOffBits;
};
struct BmpRecordInfoHeader {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression;
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
};
#pragma pack(pop)

/* Largest width and height a record holds. */
constexpr int kBmpRecordMaxSide = 4000;

/*
 * A whole BMP picture in memory, about 48 MB: allocate it on the heap (calloc) with both header
 * pointers null. readBMP allocates the two header blocks with malloc; release them with free,
 * then the record. pixels[row][column] holds blue, green, red; rows in file order (bottom row
 * first for a positive biHeight). colorTable holds the table as read: entries 0-1 for 1 bit,
 * 0-255 for 8 bits.
 */
struct tagBITMAPINFO {
    BmpRecordFileHeader* fileHeader;
    BmpRecordInfoHeader* infoHeader;
    unsigned char pixels[kBmpRecordMaxSide][kBmpRecordMaxSide][3];
    unsigned char colorTable[65536][4];
};

/*
 * Reads a BMP of 1, 8, 24 or 32 bits per pixel whose colour table and rows follow the two
 * headers directly (bfOffBits is not consulted). Another depth except 2 and 4 reads the headers
 * only and succeeds. Refused (-1): a file that cannot be opened (prints "open fail" on the
 * standard output), no "BM", headers, table or rows cut short, a depth of 2 or 4, a negative
 * width or height or one above kBmpRecordMaxSide. 0 on success. Reuses header blocks already
 * stored in rec.
 */
int readBMP(tagBITMAPINFO* rec, char* path);
/* Read the colour table (1 and 8 bits) and the rows at the current position of f: 0, or -1 when
 * the file is too short, the record's size is out of range or a buffer cannot be allocated. */
int readRGBby1(tagBITMAPINFO* rec, FILE* f);
int readRGBby8(tagBITMAPINFO* rec, FILE* f);
int readRGBby24(tagBITMAPINFO* rec, FILE* f);
int readRGBby32(tagBITMAPINFO* rec, FILE* f);

/*
 * Writes rec as a BMP of the depth in its biBitCount (32 bits are written as 24), updating
 * biBitCount, biSizeImage and bfSize in the record first (1 bit also bfOffBits = 62 and
 * biClrUsed = 0). 24-bit rows are filled up to their 4-byte size with 0x0A. A depth other than
 * 1, 2, 4, 8, 24 or 32 writes nothing and gives 0. -1: depth 2 or 4, no headers, size out of
 * range, the file cannot be created or written, no memory.
 */
int savePicture(tagBITMAPINFO* rec, char* path);
int savePicture1(tagBITMAPINFO* rec, char* path);
int savePicture8(tagBITMAPINFO* rec, char* path);
int savePicture24(tagBITMAPINFO* rec, char* path);
int savePicture32(tagBITMAPINFO* rec, char* path);

/* Packs the pixels into 1-bit rows at out (1 = pure white, bit 7 leftmost, fill bits and bytes
 * 0), out holding ((w + 31) / 32) * 4 bytes per row. Returns the number of rows, 0 when the
 * record has no headers or its size is out of range. */
int adJustRGBby1ImageData(tagBITMAPINFO* rec, char* out);
/* Writes colour table indices in rows of ((8w + 31) / 32) * 4 bytes at out, fill bytes 0: the
 * first entry of the 256 equal to the pixel, else the nearest entry (least squared distance,
 * lowest index on a tie). Returns the number of rows, 0 as above. */
unsigned int adJustRGBby8ImageData(tagBITMAPINFO* rec, char* out);

/* Cubic convolution kernel with a = -0.25; 0 beyond |x| = 2. */
double _getSX(double x);
/*
 * Rescales rec in place by bicubic convolution to trunc(w * zx + 0.5) x trunc(h * zy + 0.5)
 * pixels and stores the new biWidth and biHeight. Slots of the 4 x 4 neighbourhood outside the
 * picture take the nearest edge pixel; the running sums are clamped to 0-255 after each column.
 * A factor of 0 gives a size of 0. -1, record untouched: a negative or NaN factor, a new size
 * above kBmpRecordMaxSide, no headers, no memory. 0 on success.
 */
int threeOrderZoom_2(tagBITMAPINFO* rec, double zx, double zy);
/* Resizing to an explicit size is not provided: always -1, rec untouched. */
int threeOrderZoom_1(tagBITMAPINFO* rec, unsigned int width, unsigned int height);

/*
 * Reads src, resizes it as the resize settings ask and writes dst at src's depth. Settings
 * W = ResizeWidth, H = ResizeHeight, zx/zy = ResizezoomX/Y, N = DoNoResizeg, first match:
 *   all 0, N 0:          asks on the standard output, reads the answer from the standard input
 *                        (1: explicit size, fails; 2: reads two factors and zooms; 3: copies;
 *                        anything else or nothing readable: saves unchanged; an unreadable
 *                        factor fails);
 *   W, H set, zooms 0:   explicit size, not provided: 0;
 *   W, H 0, zooms set:   zooms by zx, zy (0 when refused);
 *   all 0, N 1:          copies src to dst byte for byte;
 *   anything else:       saves the picture unchanged.
 * 1 when dst was written or copied (also when the depth writes nothing, as 16 bits), 0 on any
 * failure (src unreadable, refused zoom, failed save or copy). Reads the settings only.
 */
int BmpResize(const char* src, const char* dst);

#endif

#endif /* MONOBMP_H */
