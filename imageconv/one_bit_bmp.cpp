// BMP to 1-bit BMP: read the rows (through the colour table for indexed depths), turn every
// pixel into gray, scale a picture wider than the fit width down, then either settle the
// threshold (Otsu may raise it for good) and pack, or dither; write. Memory: a chunk of the
// file (1 MB) and the 1-bit output, a few rows for scaling and dithering, and the gray picture
// for Otsu's method when it is at most 16 MB.
#include "bmp_format.h"
#include "c_boundary.h"
#include "conversion_messages.h"
#include "conversion_settings.h"
#include "conversion_steps.h"
#include "error_diffusion.h"
#include "fileio/regular_file.h"
#include "fit_to_width.h"
#include "gray_formulas.h"
#include "otsu_threshold.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

// Both headers and the two-entry colour table.
constexpr uint32_t kOneBitHeaderSize = kBmpHeadersBytes + BmpPaletteBytes(1);

// Only these depths are decoded; the rule for the others would make an all-black picture.
// 1-bit pictures are copied, and decoded only when they are scaled to fit the paper.
bool IsDecodedDepth(int depth) {
    return depth == 2 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32;
}

long long RemainingBytes(FILE* f) {
    struct stat info;
    if (fstat(fileno(f), &info) != 0) return -1;
    long here = ftell(f);
    if (here < 0) return -1;
    return static_cast<long long>(info.st_size) - here;
}

// Pixel index of column x in an indexed row.
inline unsigned PaletteIndex(const unsigned char* row, int depth, int x) {
    switch (depth) {
    case 1:
        return (row[x / 8] >> (7 - x % 8)) & 0x01;
    case 2:
        return (row[x / 4] >> (6 - 2 * (x % 4))) & 0x03;
    case 4:
        return (x % 2 == 0) ? row[x / 2] >> 4 : row[x / 2] & 0x0F;
    case 8:
        return row[x];
    default: // 16
        return static_cast<unsigned>(row[2 * x] | (row[2 * x + 1] << 8));
    }
}

// Gray values of one pixel row; the formula is a function object so that it inlines.
template <class Formula>
void GrayRow(const unsigned char* row, const unsigned char* palette, int depth, int width,
             unsigned char* out, Formula formula) {
    if (depth == 24) {
        for (int x = 0; x < width; ++x, row += 3)
            out[x] = formula(row[0], row[1], row[2]);
    } else if (depth == 32) {
        for (int x = 0; x < width; ++x, row += 4)
            out[x] = formula(row[0], row[1], row[2]);
    } else {
        for (int x = 0; x < width; ++x) {
            const unsigned char* entry = palette + 4 * PaletteIndex(row, depth, x);
            out[x] = formula(entry[0], entry[1], entry[2]);
        }
    }
}

constexpr size_t kReadChunkBytes = 1 << 20;
// Gray pictures up to this size are held for Otsu's method; larger ones are read twice instead.
constexpr size_t kWholeGrayBytes = 16 << 20;

// The layout of the pixel rows to read.
struct RowLayout {
    size_t rowBytes;
    const unsigned char* palette;
    int depth;
    int width;
    int height;
};

// Reads the pixel rows (file order) and hands their gray values to take(row, column, gray,
// count): short rows a chunk of rows at a time, a row longer than a chunk in pieces of a
// multiple of 32 pixels (whole bytes at every depth), so memory stays a chunk whatever the
// width. The formula is a type so that it inlines.
template <class Formula, class Take>
bool ForEachGrayRow(FILE* in, const RowLayout& layout, Formula formula, Take& take) {
    if (layout.rowBytes <= kReadChunkBytes) {
        const size_t rowsPerChunk = kReadChunkBytes / layout.rowBytes;
        std::vector<unsigned char> chunk(rowsPerChunk * layout.rowBytes);
        std::vector<unsigned char> gray(static_cast<size_t>(layout.width));
        for (int y = 0; y < layout.height;) {
            const size_t rows =
                std::min<size_t>(rowsPerChunk, static_cast<size_t>(layout.height - y));
            if (fread(chunk.data(), layout.rowBytes, rows, in) != rows) return false;
            for (size_t k = 0; k < rows; ++k, ++y) {
                GrayRow(chunk.data() + k * layout.rowBytes, layout.palette, layout.depth,
                        layout.width, gray.data(), formula);
                take(y, 0, gray.data(), layout.width);
            }
        }
        return true;
    }
    const int pieceColumns = static_cast<int>(kReadChunkBytes * 8 / layout.depth / 32 * 32);
    const size_t pieceBytes = static_cast<size_t>(pieceColumns) * layout.depth / 8;
    std::vector<unsigned char> chunk(pieceBytes + 4); // the last piece carries the row's fill
    std::vector<unsigned char> gray(static_cast<size_t>(pieceColumns));
    for (int y = 0; y < layout.height; ++y) {
        size_t left = layout.rowBytes;
        for (int x = 0; x < layout.width; x += pieceColumns) {
            const int count = std::min(pieceColumns, layout.width - x);
            const size_t bytes = x + count == layout.width ? left : pieceBytes;
            if (fread(chunk.data(), 1, bytes, in) != bytes) return false;
            left -= bytes;
            GrayRow(chunk.data(), layout.palette, layout.depth, count, gray.data(), formula);
            take(y, x, gray.data(), count);
        }
    }
    return true;
}

template <class Take>
bool ForEachGrayRow(FILE* in, const RowLayout& layout, Take take) {
    return WithGrayFormula(gAlgorithm,
                           [&](auto formula) { return ForEachGrayRow(in, layout, formula, take); });
}

// The gray rows of the picture as printed: the source's, or, when it is scaled to fit the
// paper (out smaller than the source), the scaled rows, each handed over whole.
template <class Take>
bool ForEachPrintedRow(FILE* in, const RowLayout& layout, PictureSize out, Take take) {
    if (out.width == layout.width && out.height == layout.height)
        return ForEachGrayRow(in, layout, take);
    BoxDownscaler scaler(
        {layout.width, layout.height}, out,
        [&take](int y, const unsigned char* row, int count) { take(y, 0, row, count); });
    return ForEachGrayRow(in, layout,
                          [&scaler](int y, int x, const unsigned char* piece, int count) {
                              scaler.take(y, x, piece, count);
                          });
}

// Dithers the printed rows into packed, rows in file order. A row read in pieces is gathered
// first, since a serpentine row runs from either end.
bool DitherRows(FILE* in, const RowLayout& layout, PictureSize out, unsigned char* packed) {
    const size_t packedRowBytes = static_cast<size_t>(BmpRowBytes(1, out.width));
    ErrorDiffusion diffusion(gDitherMethod, out.width);
    std::vector<unsigned char> whole;
    return ForEachPrintedRow(in, layout, out,
                             [&](int y, int x, const unsigned char* piece, int count) {
                                 unsigned char* row = packed + y * packedRowBytes;
                                 if (x == 0 && count == out.width) {
                                     diffusion.row(piece, row);
                                     return;
                                 }
                                 whole.resize(static_cast<size_t>(out.width));
                                 memcpy(whole.data() + x, piece, static_cast<size_t>(count));
                                 if (x + count == out.width) diffusion.row(whole.data(), row);
                             });
}

// The input's headers with the offset, sizes, depth and colour count of the 1-bit file.
BmpHeaders OneBitHeaders(const BmpHeaders& in, uint32_t imageSize) {
    BmpHeaders out = in;
    out.file.bfSize = kOneBitHeaderSize + imageSize;
    out.file.bfOffBits = kOneBitHeaderSize;
    out.info.biBitCount = 1;
    out.info.biSizeImage = imageSize;
    out.info.biClrUsed = 0;
    return out;
}

} // namespace

FILE* SetRGBQUAD(FILE* f) {
    static const unsigned char blackWhite[8] = {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00};
    if (f != nullptr) fwrite(blackWhite, 1, sizeof blackWhite, f);
    return f;
}

void Wr1BMPImage(unsigned char* data, int len, FILE* f) {
    if (f == nullptr || len < 0) return;
    size_t written = fwrite(data, 1, static_cast<size_t>(len), f);
    // Flushed here so that a failure of the buffered bytes is seen too.
    if (written != static_cast<size_t>(len) || fflush(f) != 0)
        printf(kMsgPixelRowsWriteFormat, len);
}

int creat1BitImg(unsigned char* gray, unsigned char* out, unsigned char threshold, int width,
                 int height) {
    if (width <= 0 || height <= 0) return 0;
    const size_t rowBytes = static_cast<size_t>(BmpRowBytes(1, static_cast<uint64_t>(width)));
    for (int y = 0; y < height; ++y) {
        const unsigned char* in = gray + static_cast<size_t>(y) * width;
        unsigned char* row = out + y * rowBytes;
        memset(row, 0, rowBytes);
        int x = 0;
        for (; x + 8 <= width; x += 8) { // eight pixels to a byte, bit 7 first
            unsigned bits = 0;
            for (int b = 0; b < 8; ++b)
                bits = (bits << 1) | (in[x + b] >= threshold ? 1u : 0u);
            row[x >> 3] = static_cast<unsigned char>(bits);
        }
        for (; x < width; ++x)
            if (in[x] >= threshold) row[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
    }
    return height;
}

static int ConvertOpenBmp(FILE* in, const char* dst) {
    BmpHeaders headers;
    std::vector<unsigned char> palette;
    if (fseek(in, 0, SEEK_SET) != 0) return 0;
    if (!ReadBmpFileHeader(in, &headers.file)) return 0;
    if (!HasBmpMagic(headers.file)) {
        fputs(kMsgNotBmp, stdout);
        return 0;
    }
    if (!ReadBmpInfoHeader(in, &headers.info)) return 0;
    const int depth = headers.info.biBitCount;
    const int width = headers.info.biWidth;
    const int height = headers.info.biHeight;
    const PictureSize out = FittedSize(width, height, gFitWidth);
    const bool scaled = out.width != width;
    if (depth == 1 && !scaled) {
        // Copied whatever its sizes say, but a file whose rows are a hole claims any size for
        // no disk space: the pixel limit holds for the copy too.
        if (!BmpSidesWithinPixelLimit(width, height)) return 0;
        return CopyWholeFile(in, dst) ? 1 : 0;
    }
    if (!(IsDecodedDepth(depth) || depth == 1) || width <= 0 || height <= 0) return 0;
    if (!ImagePixelsAllowed(static_cast<uint64_t>(width), static_cast<uint64_t>(height))) return 0;
    if (scaled && !FitSumsHold(width, height)) return 0;

    const long long rowBytes = static_cast<long long>(BmpRowBytes(depth, width));
    const long long paletteBytes = static_cast<long long>(BmpPaletteBytes(depth));
    // Compared by division first: rows times height of a forged header overflows.
    const long long remaining = RemainingBytes(in);
    if (remaining < paletteBytes || (remaining - paletteBytes) / height < rowBytes) return 0;
    const size_t packedRowBytes = static_cast<size_t>(BmpRowBytes(1, out.width));
    // At most the rows read; the sizes are 32-bit fields.
    const long long outBytes = static_cast<long long>(packedRowBytes) * out.height;
    if (outBytes + kOneBitHeaderSize > INT32_MAX) return 0;

    palette.resize(static_cast<size_t>(paletteBytes));
    if (fread(palette.data(), 1, palette.size(), in) != palette.size()) return 0;
    const long rowsAt = ftell(in);
    if (rowsAt < 0) return 0;
    const RowLayout layout{static_cast<size_t>(rowBytes), palette.data(), depth, width, height};

    const uint32_t imageSize = static_cast<uint32_t>(outBytes);
    std::vector<unsigned char> packed(imageSize);
    const size_t grayBytes = static_cast<size_t>(out.width) * static_cast<size_t>(out.height);
    if (DiffusesError(gDitherMethod)) {
        if (!DitherRows(in, layout, out, packed.data())) return 0;
    } else if (gUsedOtsu == 1 && grayBytes <= kWholeGrayBytes) {
        // Read once and held: Otsu's threshold, then packing.
        std::vector<unsigned char> gray(grayBytes);
        const int stride = out.width;
        auto keep = [&gray, stride](int y, int x, const unsigned char* piece, int count) {
            memcpy(gray.data() + static_cast<size_t>(y) * stride + x, piece,
                   static_cast<size_t>(count));
        };
        if (!ForEachPrintedRow(in, layout, out, keep)) return 0;
        const int t = otsu(out.width, out.height, out.width, gray.data());
        if (t > gThreshHold) gThreshHold = static_cast<unsigned char>(t);
        creat1BitImg(gray.data(), packed.data(), gThreshHold, out.width, out.height);
    } else {
        // A larger picture is never held whole: Otsu's method needs only its histogram, so the
        // rows are read once for it and once more for packing.
        if (gUsedOtsu == 1) {
            long long histogram[256] = {};
            auto tally = [&histogram](int, int, const unsigned char* piece, int count) {
                for (int i = 0; i < count; ++i)
                    ++histogram[piece[i]];
            };
            if (!ForEachPrintedRow(in, layout, out, tally)) return 0;
            const int t = OtsuOfHistogram(histogram, static_cast<long long>(grayBytes));
            if (t > gThreshHold) gThreshHold = static_cast<unsigned char>(t);
            if (fseek(in, rowsAt, SEEK_SET) != 0) return 0;
        }
        const unsigned char threshold = gThreshHold;
        // Pieces start at a multiple of 32 pixels, so each packs into whole bytes of its row.
        auto pack = [&](int y, int x, const unsigned char* piece, int count) {
            creat1BitImg(const_cast<unsigned char*>(piece),
                         packed.data() + y * packedRowBytes + x / 8, threshold, count, 1);
        };
        if (!ForEachPrintedRow(in, layout, out, pack)) return 0;
    }

    OwnedFile file = CreateFileForWriting(dst);
    if (!file) {
        fputs(kMsgDestinationOpenFail, stdout);
        return 0;
    }
    BmpHeaders oneBit = OneBitHeaders(headers, imageSize);
    oneBit.info.biWidth = out.width;
    oneBit.info.biHeight = out.height;
    WriteBmpHeaders(file.get(), oneBit.file, oneBit.info);
    SetRGBQUAD(file.get());
    Wr1BMPImage(packed.data(), static_cast<int>(imageSize), file.get());
    return 1;
}

int OneBitBmpConvertFile(FILE* in, const char* dst) {
    if (in == nullptr || dst == nullptr) return 0;
    return ReturnOnThrow(0, [in, dst] { return ConvertOpenBmp(in, dst); });
}

int OneBitBmpConvert(const char* src, const char* dst) {
    if (src == nullptr || dst == nullptr) return 0;
    RegularFile in(src); // a FIFO or a device would block or never end
    if (in.get() == nullptr) {
        fputs(kMsgSourceOpenFail, stdout);
        return 0;
    }
    return OneBitBmpConvertFile(in.get(), dst);
}
