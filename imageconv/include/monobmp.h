/*
 * libmonobmp: turns a JPEG, PNG or BMP file into a 1-bit monochrome BMP, and rescales BMP
 * files by bicubic convolution. Knows nothing of printers. No threads, no locks: callers
 * serialise their calls; the conversion settings are process-wide.
 */
#ifndef MONOBMP_H
#define MONOBMP_H

#ifdef __cplusplus
#include <cstdint>
#include <cstdio>
#else
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Conversion entry points and settings -------------------------------------------------- */

/* Formula that turns blue, green and red into gray (gAlgorithm): 0 Typical (0.299 R + 0.587 G
 * + 0.114 B, truncated), 1 Average, 2 InPhotoShop (gamma 2.2 weights), 3 Max, 4 MaxMin (mean of
 * largest and smallest), 5 Min; every value other than 0 to 4 selects Min. */
#ifdef __cplusplus
enum GrayAlgorithm : int32_t {
    Typical = 0,
    Average = 1,
    InPhotoShop = 2,
    Max = 3,
    MaxMin = 4,
    Min = 5
};
#else
typedef int32_t GrayAlgorithm;
#endif

/* How gray becomes 1 bit (gDitherMethod). DitherThreshold: a gray value at or above gThreshHold
 * is white, Otsu's method may raise the threshold (the default). The two error-diffusion methods
 * compare each gray value plus the error carried to it with 128 and pass the difference to the
 * neighbours not yet visited, rows in file order, so mid-grays become a pattern of dots whose
 * density follows the gray level; they use neither gThreshHold nor Otsu's method (the threshold
 * is left as it is). DitherFloydSteinberg: 7/16 to the next pixel, 3/16, 5/16 and 1/16 to the
 * three below, every other row right to left (serpentine). DitherFloydSteinbergRows: the same
 * weights with every row left to right (the classic order: a little closer to the gray on
 * average, with the faint diagonal texture serpentine avoids). DitherAtkinson: 1/8 to each of six
 * neighbours (the next two, the three below, the one two rows below), so 1/4 of the error is
 * dropped and highlights stay open. */
#ifdef __cplusplus
enum DitherMethod : int32_t {
    DitherThreshold = 0,
    DitherFloydSteinberg = 1,
    DitherAtkinson = 2,
    DitherFloydSteinbergRows = 3
};
#else
typedef int32_t DitherMethod;
enum {
    DitherThreshold = 0,
    DitherFloydSteinberg = 1,
    DitherAtkinson = 2,
    DitherFloydSteinbergRows = 3
};
#endif

/* Settings, one set per loaded instance, no lock. The SDK's PrintDiskimgfile opens
 * libmonobmp.so from its own folder for each picture and closes it again: an application that
 * holds that file loaded (linked, or dlopened) shares the instance, so its settings apply;
 * otherwise every picture starts from these initial values. */
extern unsigned char gThreshHold;  /* 140: a gray value >= it becomes white */
extern unsigned char gUsedOtsu;    /* 1: Otsu's method may raise gThreshHold for good */
extern GrayAlgorithm gAlgorithm;   /* 0, Typical */
extern uint32_t ResizeWidth;       /* resize command target, 0 */
extern uint32_t ResizeHeight;      /* 0 */
extern double ResizezoomX;         /* resize command zoom, 0.0 */
extern double ResizezoomY;         /* 0.0 */
extern unsigned char DoNoResizeg;  /* 1: the resize command copies without resizing; 0 */
extern DitherMethod gDitherMethod; /* 0, DitherThreshold; any value but 1-3 acts as 0 */
extern uint32_t gFitWidth;         /* fit to paper: dots, 0 off (the default) */

/* Converts the JPEG, PNG or BMP file src into the 1-bit BMP dst (created or truncated; a 1-bit
 * BMP source is copied byte for byte). The type is probed by the first and last bytes. JPEG and
 * PNG sources pass through an intermediate 24-bit BMP in the current working directory, created
 * exclusively under a fresh name ("testjpg_Middle-XXXXXX.bmp" / "testPNG_Middle-XXXXXX.bmp",
 * never following a link) and removed before the call returns, whatever the result; so
 * conversions in one folder at once do not meet. A gray value at or above gThreshHold becomes
 * white; with gUsedOtsu 1, Otsu's threshold raises gThreshHold when it is higher (the default
 * 1-bit step; gDitherMethod may dither instead, and gFitWidth scales a wider picture down
 * first, a 1-bit BMP source too, which is then no longer copied). Refused: a source that is
 * not a regular file (a FIFO, a directory, a device: at once), BMP depths other than 1, 2, 4,
 * 8, 16, 24 and 32, zero or negative sizes, more pixels than the pixel limit
 * (OneBitDllsetMaxImagePixels), files shorter than their rows, PNGs of plain gray, CMYK JPEGs,
 * and JPEG or PNG files whose data ends early or that libjpeg or libpng find corrupt (also
 * what they would only warn about or call a benign error). Memory: a few rows and the 1-bit
 * output (a progressive JPEG: libjpeg's coefficients, about 6 bytes a pixel). Returns 1 when dst
 * has been written (also when its pixel rows could not be written completely, reported on standard
 * output), 0 otherwise (dst then in no promised state). */
int OneBitDllOneBitImgConvet(const char* src, const char* dst);
/* Stores threshold into gThreshHold when it is 128 or more; lower values are ignored. */
void OneBitDllsetBinarizationThreshHold(unsigned char threshold);
/* Selects how gray becomes 1 bit for later conversions: 0 DitherThreshold (the default),
 * 1 DitherFloydSteinberg, 2 DitherAtkinson, 3 DitherFloydSteinbergRows; any other value is
 * ignored and the method keeps its
 * value. Memory of the diffusion: about 13 bytes per pixel of the width being converted. */
void OneBitDllsetDitherMethod(int method);
/* Fit to paper for later conversions: a picture wider than dots (576 for 80 mm paper, 384 for
 * 58 mm at 203 dpi) is scaled down to dots wide, its height to round(height x dots / width)
 * (halves up, at least 1), each new pixel the average of the source's gray values over the
 * area it covers (a box filter, weights the exact overlaps), before the 1-bit step of
 * gDitherMethod; so a 1-bit BMP that wide is scaled too rather than copied. A picture at most
 * dots wide is not touched. 0 turns it off (the default). The pixel limit applies to the
 * source; a source of more than 2^56 pixels (only ever possible with a raised limit) is
 * refused when it would be scaled. Memory: two rows of 8 bytes per new pixel. */
void OneBitDllsetFitWidth(unsigned int dots);
/* Resize settings, first matching rule: (0,0,0,0) sets DoNoResizeg = noResize only; (w,h,0,0)
 * with both sizes non-zero stores the sizes, zooms 0, DoNoResizeg 0; (0,0,zx,zy) with both
 * zooms non-zero stores the zooms, sizes 0, DoNoResizeg 1 exactly when both zooms are 1.0, else
 * 0; any other mix clears sizes and zooms and sets DoNoResizeg 1. NaN counts as non-zero. */
void OneBitDllResizeBMPSize(uint32_t width, uint32_t height, double zoomX, double zoomY,
                            bool noResize);
/* Clears the resize settings back to their initial values. */
void OneBitDllResizeBMPSize2Zero(void);
/* Largest picture a source may declare, in pixels (width x height): 64,000,000 (8000 x 8000)
 * until changed; 0 restores that default. Checked from the header before anything is
 * allocated, decoded or written: by the JPEG and PNG decoders, the BMP binariser (also before
 * it copies a 1-bit BMP), readBMP, and the resize command for its source and its new size. A
 * larger picture is refused like a corrupt one (the function's failure result); a width or
 * height of 0 is refused whatever the limit. Process-wide, no lock. */
void OneBitDllsetMaxImagePixels(uint64_t maxPixels);

/* ---- Dithering rows one at a time ---------------------------------------------------------- */

/* A picture's row-by-row 1-bit step for callers that hold one row at a time (a print filter):
 * the same thresholding or error diffusion as the conversions, independent of the conversion
 * settings. Opaque; one per picture, rows handed over top first. */
typedef struct OneBitDllDither OneBitDllDither;
/* A ditherer for rows of width gray values (1 to 65535): method as OneBitDllsetDitherMethod
 * takes it (0 DitherThreshold at 128 without Otsu's method, 1 DitherFloydSteinberg,
 * 2 DitherAtkinson, 3 DitherFloydSteinbergRows). Null for any other method or width, or when its
 * memory (about 12 bytes per pixel of the width) cannot be allocated. */
OneBitDllDither* OneBitDllDitherCreate(int method, int width);
/* Turns the next row of width gray values (0 black, 255 white) into (width + 7) / 8 bytes at
 * out, bit 7 the leftmost pixel, 1 = white, the unused low bits of the last byte 0; the errors
 * carried on are kept for the next row. Returns 1, or 0 (out untouched) when any argument is
 * null. */
int OneBitDllDitherRow(OneBitDllDither* dither, const unsigned char* gray, unsigned char* out);
/* Releases the ditherer; null is ignored. */
void OneBitDllDitherFree(OneBitDllDither* dither);

/* ---- Pictures streamed to 1-bit rows ------------------------------------------------------- */

/* One pass from a picture to printed rows, with no intermediate file and independent of the
 * conversion settings except gAlgorithm (the gray formula) and the pixel limit
 * (OneBitDllsetMaxImagePixels): decode, gray, fit to a width, 1 bit, top row first, holding
 * only the rows the box filter and the ditherer need. Sources:
 *   JPEG: baseline and progressive; gray, YCbCr, RGB, CMYK and YCCK (inverted, as Adobe writes
 *     them, when the file has an Adobe marker; plain otherwise), each CMYK channel to light by
 *     (255 - C) x (255 - K) / 255; the EXIF orientation applied. With the Typical formula a
 *     YCbCr file gives its own luma (the same weights, rounded) without decoding colour.
 *     Fitted, a JPEG is decoded at libjpeg's 1/2 or 1/4 scale, the smallest still at least
 *     the printed size (1/8, which gives block means, only when it leaves twice that), then
 *     box-filtered exactly.
 *   PNG: every colour type and bit depth, interlaced too; 16-bit samples to 8 bits rounded,
 *     transparency composited over white paper.
 *   BMP: 1, 2, 4 and 8 bits through the colour table, 16 (5-5-5 unless bit fields say
 *     otherwise), 24 and 32 (bit fields, an alpha mask composited over white), bottom-up or
 *     top-down; information headers of 12, 40 and more bytes; rows where bfOffBits says.
 * Transparency over white: c' = round((c x a + 255 x (255 - a)) / 255) per channel, then the
 * gray formula for colour (gray pixels keep their level). The method is one of DitherMethod
 * (DitherThreshold: gray >= 128 is white); width is the fit width (0: as large as the picture; a
 * picture wider than width dots is scaled down to it, its height to round(height x width / picture
 * width), halves up, at least 1, each new pixel the exact area-weighted mean of the gray values it
 * covers; a narrower one is not touched). Memory: a few rows of the decoded and the fitted width,
 * plus: for a JPEG whose EXIF orientation turns or flips it top to bottom (3 to 8), and for an
 * interlaced PNG, the fitted gray picture (1 byte a pixel; 8 for an interlaced PNG that is scaled
 * down); for a progressive JPEG, libjpeg's coefficients (about 2 to 6 bytes a source pixel). */

/* Results of the picture functions: 1 done, a negative cause otherwise;
 * OneBitDllPictureMessage words each. */
enum {
    OneBitDllPictureDone = 1,
    OneBitDllPictureNotAPicture = -1, /* not a JPEG, PNG or BMP by its first bytes */
    OneBitDllPictureCannotRead = -2,  /* missing, unreadable, or not a regular file */
    OneBitDllPictureCorrupt = -3,     /* what the decoder calls an error or a warning */
    OneBitDllPictureCutShort = -4,    /* the data ends before the picture does */
    OneBitDllPictureTooLarge = -5,    /* more pixels than the pixel limit */
    OneBitDllPictureUnsupported = -6, /* a valid file of a kind not read (RLE BMP, 12-bit JPEG) */
    OneBitDllPictureCannotWrite = -7, /* dst cannot be created or written */
    OneBitDllPictureNoMemory = -8,
    OneBitDllPictureStopped = -9,     /* the rows function returned 0 */
    OneBitDllPictureBadArgument = -10 /* null path or function, unknown method or format */
};

/* Receives each printed row, top first: dots holds (width + 7) / 8 bytes, bit 7 the leftmost
 * dot, 1 = a dot to print (black), the unused low bits of the last byte 0, as GS v 0 takes
 * them; valid during the call only. row counts from 0 to height - 1; width and height (the
 * printed size) are the same on every call, so the first call can size a band or a buffer.
 * Return non-zero to go on, 0 to stop (the conversion then returns OneBitDllPictureStopped). */
typedef int (*OneBitDllRowsFunction)(void* context, const unsigned char* dots, int row, int width,
                                     int height);

/* The picture file src as the 1-bit BMP dst, the layout OneBitDllOneBitImgConvet writes
 * (bottom-up, colour 0 black, 1 white, bfOffBits 62, resolution 0). dst is created or
 * truncated only once the picture's header has been accepted; on a failure after that it is in
 * no promised state. Returns OneBitDllPictureDone or a cause. */
int OneBitDllPictureToBmp(const char* src, const char* dst, int method, unsigned int width);
/* The picture file src, its rows handed to rows(context, ...) top first. Returns
 * OneBitDllPictureDone once the last row has been taken, or a cause (after some rows, for data
 * found corrupt or cut short part way). */
int OneBitDllPictureRows(const char* src, int method, unsigned int width,
                         OneBitDllRowsFunction rows, void* context);

/* Pixel layouts of OneBitDllPixelsRows, named by their bytes per pixel. */
enum {
    OneBitDllPixelsGray = 1, /* 0 black to 255 white */
    OneBitDllPixelsRgb = 3,  /* red, green, blue */
    OneBitDllPixelsRgba = 4  /* red, green, blue, alpha (255 opaque), composited over white */
};
/* A picture already in memory: height rows of width pixels in the layout format, row y at
 * pixels + y x stride (stride at least width x format bytes), top row first; only read. The
 * rest as OneBitDllPictureRows; the pixel limit does not apply. OneBitDllPictureBadArgument
 * for a null pointer, a width or height below 1, a short stride or an unknown format. */
int OneBitDllPixelsRows(const unsigned char* pixels, int width, int height, size_t stride,
                        int format, int method, unsigned int fitWidth, OneBitDllRowsFunction rows,
                        void* context);

/* Words a result in text (size bytes, always terminated when size > 0): "done", "not a
 * picture (not JPEG, PNG or BMP)", "cannot be read", "corrupt", "cut short", "more than
 * 64,000,000 pixels" (the pixel limit in force), "a kind of picture not read", "cannot write
 * the 1-bit BMP", "out of memory", "stopped", "bad argument"; "unknown result" otherwise.
 * Returns the length of the whole text, as snprintf does. */
int OneBitDllPictureMessage(int result, char* text, size_t size);

#ifdef __cplusplus
}
#endif

/* ---- Exported without C linkage (C++ callers only) ------------------------------------------ */
#ifdef __cplusplus

/* ---- Conversion steps ---------------------------------------------------------------------- */

struct jpeg_decompress_struct;

/* A decoded PNG: rows top first, no row fill; 4 bytes per pixel (red, green, blue, alpha) for
 * colour types 6 and 4, 3 bytes (red, green, blue) for 2; data null for other colour types.
 * The data buffer (from malloc) belongs to the caller of read_png. */
struct pNgdata {
    uint32_t width;
    uint32_t height;
    unsigned char* data;
    uint32_t colorType;
};

/* The chain behind OneBitDllOneBitImgConvet: 1 converted, 0 not. */
int OneBitImgConvet(const char* src, const char* dst);
/* 0 JPEG (FF D8 FF ... FF D9 or FF DB), 1 PNG (89 "PNG" ... AE 42 60 82), 2 BMP ("BM"),
 * 3 none of these, unreadable, or not a regular file (a FIFO, a directory or a device gives 3
 * at once). */
int ImageType(const char* path);
void setBinarizationThreshHold(unsigned char threshold);
void setGrayAlgorithm(GrayAlgorithm algorithm);
void setUsedOtsu(bool used);
/* The settings of OneBitDllsetDitherMethod and OneBitDllsetFitWidth. */
void setDitherMethod(DitherMethod method);
void setFitWidth(unsigned int dots);
void ResizeBMPSize(unsigned int width, unsigned int height, double zoomX, double zoomY,
                   bool noResize);
void ResizeBMPSize2Zero();
/* The pixel limit of OneBitDllsetMaxImagePixels. */
void setMaxImagePixels(uint64_t maxPixels);

/* BMP (depth 1 copied; 2, 4, 8, 16, 24, 32 binarised) to the 1-bit BMP dst: 1 written, 0 not.
 * With a fit width that the picture is wider than, it is scaled down first (depth 1 included,
 * through its colour table) and written at the new size. A source that is not a regular file
 * is refused like a missing one ("file open fail!"); one above the pixel limit without a
 * message. Holds a 1 MB chunk of the file (a longer row is read in pieces) and the 1-bit
 * output, a few rows to scale or dither, and for Otsu's method the gray picture when it is at
 * most 16 MB; a larger one is read twice instead (Otsu's histogram, then packing). */
int OneBitBmpConvert(const char* src, const char* dst);
/* Gray value of one pixel, blue first (the byte order of a BMP pixel). */
void RGB2Gray(unsigned char* out, unsigned char b, unsigned char g, unsigned char r,
              GrayAlgorithm algorithm);
void RGB2GrayTypical(unsigned char* out, unsigned char b, unsigned char g, unsigned char r);
void RGB2GrayAverage(unsigned char* out, unsigned char b, unsigned char g, unsigned char r);
void RGB2GrayInPhotoShop(unsigned char* out, unsigned char b, unsigned char g, unsigned char r);
void RGB2GrayMax(unsigned char* out, unsigned char b, unsigned char g, unsigned char r);
void RGB2GrayMaxMin(unsigned char* out, unsigned char b, unsigned char g, unsigned char r);
void RGB2GrayMin(unsigned char* out, unsigned char b, unsigned char g, unsigned char r);
unsigned char max(unsigned char a, unsigned char b);
unsigned char min(unsigned char a, unsigned char b);
/* Otsu's threshold (0 to 255, single precision) of width x height bytes, row r at
 * data + r * stride: the highest level of the lower class; 0 for a single gray level. */
int otsu(int width, int height, int stride, unsigned char* data);
/* Packs the gray image into 1-bit rows of ((width + 31) / 32) * 4 bytes at out (1 = gray >=
 * threshold, bit 7 first, unused bits and padding 0). Returns the number of rows packed. */
int creat1BitImg(unsigned char* gray, unsigned char* out, unsigned char threshold, int width,
                 int height);
/* Writes the black and white colour table entries (8 bytes); returns f. */
FILE* SetRGBQUAD(FILE* f);
/* Writes len bytes of data to f; nothing when f is null. */
void Wr1BMPImage(unsigned char* data, int len, FILE* f);

/* JPEG to a bottom-up BMP: 24-bit for colour sources, 8-bit with a gray colour table for
 * grayscale sources. Refused (-1): other colour spaces, a source that is not a regular file
 * ("can't open"), more pixels than the pixel limit, a Huffman-coded file too short to hold one
 * bit for each 8 x 8 block it declares, and every file libjpeg finds corrupt or warns about
 * (data ending early, stray bytes), except a warning about an unknown JFIF version alone.
 * libjpeg may use about 6 bytes a pixel of the limit (progressive files keep every
 * coefficient). dst may then hold a partial file. 0 written. */
int switch_jpeg_picture(const char* src, const char* dst);
/* Writes the 54 header bytes from the decompressor's output parameters. */
void write_bmp_header(jpeg_decompress_struct* decompressor, FILE* f);
/* Writes the whole decoded image (top row first in image) as BMP rows, last row first. */
void write_pixel_data(jpeg_decompress_struct* decompressor, unsigned char* image, FILE* f);
/* PNG (colour types 2, 4 and 6 after expansion, 8 or 16 bits; plain or interlaced) to a
 * bottom-up 24-bit BMP, decoded one row at a time (interlaced passes are combined in dst, which
 * is read back). 0 written, -1 not: plain gray PNGs, sources that are unreadable or not regular
 * files, more pixels than the pixel limit, data that ends early, and what libpng calls an error
 * or a benign error in the image data. Ancillary chunks other than tRNS are skipped unread.
 * dst is created only once the header has been accepted, and removed when decoding fails. */
int switch_png_picture(char* src, char* dst);
/* Decodes path into *out (all four fields filled): 0 pixel buffer made, -1 not (also for a
 * source that is not a regular file or declares more pixels than the pixel limit, checked
 * before decoding; the fields then stay 0). The whole picture is held: the chain does not use
 * it. */
int read_png(char* path, pNgdata* out);
/* Writes the BMP header and rows of img to path: 0 written, 1 cannot be created. */
int write_bmp_head(char* path, pNgdata* img);
/* Writes the BMP pixel rows of img: 1 (nothing written) without a pixel buffer, else 0. */
int write_bmp_infohead(FILE* f, pNgdata* img);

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
 * only and succeeds. Refused (-1): a file that cannot be opened or is not a regular file
 * (prints "open fail" on the standard output), no "BM", headers, table or rows cut short, a
 * depth of 2 or 4, a negative width or height or one above kBmpRecordMaxSide, more pixels than
 * the pixel limit. Rows are read one at a time; a file cut short may leave some in rec. 0 on
 * success. Reuses header blocks already stored in rec.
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
 * biClrUsed = 0). 24-bit rows are filled up to their 4-byte size with 0x0A. -1: a depth other
 * than 1, 8, 24 or 32 (nothing is written), no headers, size out of range, the file cannot be
 * created or written, no memory.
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
 * above kBmpRecordMaxSide or above the pixel limit, no headers, no memory. 0 on success.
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
 * 1 when dst was written or copied, 0 on any failure (src unreadable or not a regular file,
 * refused zoom, a depth with no writer such as 16 bits, failed save or copy). Peak memory: the
 * record's pixels (up to 48 MB), a copy of them while zooming, and one row or the whole output
 * rows of the depth written. Reads the settings only.
 */
int BmpResize(const char* src, const char* dst);

#endif

#endif /* MONOBMP_H */
