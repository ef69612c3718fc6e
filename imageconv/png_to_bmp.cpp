// PNG to a bottom-up 24-bit BMP with libpng: palettes and low gray depths expanded, alpha
// dropped without compositing. libpng's errors jump back here; nothing with a destructor lives
// across that jump. Data that ends early, and what libpng would only call a benign error, are
// refused rather than filled in.
#include "bmp_format.h"
#include "conversion_messages.h"
#include "conversion_settings.h"
#include "conversion_steps.h"
#include "fileio/regular_file.h"

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <png.h>

namespace {

constexpr size_t kWriteBlockBytes = 1 << 20;
// Largest ancillary chunk libpng may hold in memory (text, profiles).
constexpr png_alloc_size_t kChunkMallocMax = 8 << 20;

// Longest side libpng accepts by default; kept, since libpng holds two rows of the widest
// form (up to 8 bytes a pixel) while decoding.
constexpr uint64_t kMaxSide = 1000000;

// Limits for a read: sides and chunk sizes before anything is decoded, benign errors fatal.
void LimitRead(png_structp png) {
    const uint64_t side = std::min<uint64_t>(MaxImagePixels(), kMaxSide);
    png_set_user_limits(png, static_cast<png_uint_32>(side), static_cast<png_uint_32>(side));
    png_set_chunk_malloc_max(png, kChunkMallocMax);
    png_set_benign_errors(png, 0);
}

// The width and height of the IHDR chunk, which libpng insists comes first; the stream is left
// at its start.
bool PeekPngSize(FILE* f, uint64_t* width, uint64_t* height) {
    unsigned char head[24];
    const bool read = fread(head, 1, sizeof head, f) == sizeof head;
    rewind(f);
    if (!read) return false;
    auto be32 = [&](int at) {
        return uint64_t{head[at]} << 24 | uint64_t{head[at + 1]} << 16 | head[at + 2] << 8 |
               head[at + 3];
    };
    *width = be32(16);
    *height = be32(20);
    return true;
}

int BytesPerPixel(uint32_t colorType) {
    switch (colorType) {
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 4;
    default:
        return 0;
    }
}

size_t RowBytes24(uint32_t width) {
    return static_cast<size_t>(BmpRowBytes(24, width));
}

// The headers of the 24-bit BMP of a width x height picture.
BmpHeaders Headers24(uint32_t width, uint32_t height) {
    return BottomUpBmpHeaders(width, height, 24, 0, RowBytes24(width));
}

// imageBytes of rows plus the headers must fit the 32-bit size fields.
bool FitsBmpSizeFields(unsigned long long imageBytes) {
    return imageBytes + kBmpHeadersBytes <= UINT32_MAX;
}

// Copies the decoded rows into red, green, blue (, alpha) bytes; 16-bit samples give their
// high byte, gray with alpha becomes gray, gray, gray, alpha.
void CopyPixels(png_bytepp rows, uint32_t width, uint32_t height, uint32_t colorType, int bitDepth,
                int channels, unsigned char* out) {
    const int sampleBytes = bitDepth == 16 ? 2 : 1;
    const int outBytes = BytesPerPixel(colorType);
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned char* row = rows[y];
        for (uint32_t x = 0; x < width; ++x, out += outBytes) {
            const unsigned char* pixel = row + static_cast<size_t>(x) * channels * sampleBytes;
            if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
                out[0] = out[1] = out[2] = pixel[0];
                out[3] = pixel[sampleBytes];
            } else {
                for (int c = 0; c < outBytes; ++c)
                    out[c] = pixel[c * sampleBytes];
            }
        }
    }
}

// A read struct and its info struct: both, or neither and false.
bool CreateReader(png_structp* png, png_infop* info) {
    *png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (*png == nullptr) return false;
    *info = png_create_info_struct(*png);
    if (*info != nullptr) return true;
    png_destroy_read_struct(png, nullptr, nullptr);
    return false;
}

int ReadOpenPng(FILE* f, pNgdata* out) {
    png_structp png = nullptr;
    png_infop info = nullptr;
    if (!CreateReader(&png, &info)) return -1;
    LimitRead(png);
    unsigned char* volatile data = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        free(data);
        out->data = nullptr;
        return -1;
    }
    png_init_io(png, f);
    png_read_png(png, info, PNG_TRANSFORM_EXPAND, nullptr);
    const uint32_t width = png_get_image_width(png, info);
    const uint32_t height = png_get_image_height(png, info);
    const uint32_t colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    const int channels = png_get_channels(png, info);
    out->width = width;
    out->height = height;
    out->colorType = colorType;
    const int bytesPerPixel = BytesPerPixel(colorType);
    if (bytesPerPixel > 0 && (bitDepth == 8 || bitDepth == 16)) {
        data = static_cast<unsigned char*>(
            malloc(static_cast<size_t>(width) * height * bytesPerPixel + 1));
        if (data != nullptr)
            CopyPixels(png_get_rows(png, info), width, height, colorType, bitDepth, channels, data);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    out->data = data;
    return data != nullptr ? 0 : -1;
}

} // namespace

int read_png(char* path, pNgdata* out) {
    if (out == nullptr) return -1;
    out->width = out->height = out->colorType = 0;
    out->data = nullptr;
    if (path == nullptr) return -1;
    RegularFile f(path); // a FIFO or a device would block or never end
    if (f.get() == nullptr) return -1;
    // The whole picture is decoded at once here: refused from its header when too large.
    uint64_t width = 0, height = 0;
    if (!PeekPngSize(f.get(), &width, &height) || !ImagePixelsAllowed(width, height)) return -1;
    return ReadOpenPng(f.get(), out);
}

int write_bmp_infohead(FILE* f, pNgdata* img) {
    if (img == nullptr || img->data == nullptr) return 1;
    const size_t rowBytes = RowBytes24(img->width);
    const size_t step = static_cast<size_t>(img->width) * BytesPerPixel(img->colorType);
    unsigned char* row = static_cast<unsigned char*>(calloc(rowBytes ? rowBytes : 1, 1));
    if (row == nullptr) return 1;
    const size_t pixelBytes = static_cast<size_t>(BytesPerPixel(img->colorType));
    for (size_t y = img->height; y-- > 0;) {
        const unsigned char* in = img->data + y * step;
        for (size_t x = 0; x < img->width; ++x, in += pixelBytes) {
            row[3 * x] = in[2];
            row[3 * x + 1] = in[1];
            row[3 * x + 2] = in[0];
        }
        fwrite(row, 1, rowBytes, f);
    }
    free(row);
    return 0;
}

int write_bmp_head(char* path, pNgdata* img) {
    if (path == nullptr || img == nullptr) return 1;
    if (!FitsBmpSizeFields(static_cast<unsigned long long>(RowBytes24(img->width)) * img->height))
        return 1;
    OwnedFile f = CreateFileForWriting(path);
    if (!f) {
        fputs(kMsgPngBmpOpen, stdout);
        return 1;
    }
    WriteBmpHeadersReporting(f.get(), Headers24(img->width, img->height));
    write_bmp_infohead(f.get(), img);
    return 0;
}

int DecodePngToBmp(FILE* in, FILE* out, const char* dstPath) {
    if (in == nullptr || (out == nullptr && dstPath == nullptr)) return -1;
    png_structp png = nullptr;
    png_infop info = nullptr;
    if (!CreateReader(&png, &info)) return -1;
    FILE* volatile created = nullptr;
    unsigned char* volatile block = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        free(block);
        if (created != nullptr) {
            CloseFile(created);
            remove(dstPath);
        }
        return -1;
    }
    png_init_io(png, in);
    LimitRead(png);
    // Only the image chunks and tRNS shape the rows written; a damaged text or colour profile
    // chunk must not refuse a picture, so the others are skipped unread.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);
    const uint32_t width = png_get_image_width(png, info);
    const uint32_t height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const size_t rowBytes = RowBytes24(width);
    // Plain gray stays one channel after expansion and has no 24-bit form here.
    if (!ImagePixelsAllowed(width, height) || (colorType == PNG_COLOR_TYPE_GRAY && !transparency) ||
        !FitsBmpSizeFields(static_cast<unsigned long long>(rowBytes) * height)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return -1;
    }
    // The expansion of the whole-picture reader, then straight to blue, green, red: 16-bit
    // samples give their high byte, gray is repeated, alpha dropped.
    png_set_expand(png);
    png_set_strip_16(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    png_set_strip_alpha(png);
    png_set_bgr(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 3) png_error(png, "layout");

    if (out == nullptr) {
        created = fopen(dstPath, "w+b"); // read back while interlaced passes are combined
        if (created == nullptr) {
            fputs(kMsgPngBmpOpen, stdout);
            png_destroy_read_struct(&png, &info, nullptr);
            return -1;
        }
    }
    FILE* const bmp = out != nullptr ? out : created;
    WriteBmpHeadersReporting(bmp, Headers24(width, height));
    if (fflush(bmp) != 0) png_error(png, "write");

    // Rows arrive top first and go to the file bottom first. A plain picture's rows are
    // gathered a block at a time (the block's last row first) and each block written at its
    // place; an interlaced picture's rows are read back from the file and completed pass by
    // pass, so no pass ever needs the whole picture in memory.
    const int fd = fileno(bmp);
    const size_t blockRows = passes == 1 ? std::max<size_t>(1, kWriteBlockBytes / rowBytes) : 1;
    block = static_cast<unsigned char*>(calloc(blockRows * rowBytes, 1));
    if (block == nullptr) png_error(png, "no memory");
    auto fileOffset = [&](size_t imageRow) {
        return static_cast<off_t>(kBmpHeadersBytes + (height - 1 - imageRow) * rowBytes);
    };
    if (passes == 1) {
        for (size_t first = 0; first < height; first += blockRows) {
            const size_t rows = std::min<size_t>(blockRows, height - first);
            for (size_t k = 0; k < rows; ++k)
                png_read_row(png, block + (rows - 1 - k) * rowBytes, nullptr);
            const size_t length = rows * rowBytes;
            if (pwrite(fd, block, length, fileOffset(first + rows - 1)) !=
                static_cast<ssize_t>(length))
                png_error(png, "write");
        }
    } else {
        for (int pass = 0; pass < passes; ++pass) {
            const bool columns = PNG_PASS_COLS(width, pass) != 0;
            for (size_t y = 0; y < height; ++y) {
                if (!columns || !PNG_ROW_IN_INTERLACE_PASS(y, pass)) {
                    png_read_row(png, block, nullptr); // a row of no pixels of this pass
                    continue;
                }
                memset(block, 0, rowBytes);
                if (pread(fd, block, rowBytes, fileOffset(y)) < 0) png_error(png, "read");
                png_read_row(png, block, nullptr); // fills in this pass's pixels
                if (pwrite(fd, block, rowBytes, fileOffset(y)) != static_cast<ssize_t>(rowBytes))
                    png_error(png, "write");
            }
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    free(block);
    CloseFile(created);
    return 0;
}

int switch_png_picture(char* src, char* dst) {
    if (src == nullptr || dst == nullptr) return -1;
    RegularFile in(src); // a FIFO or a device would block or never end
    if (in.get() == nullptr) return -1;
    return DecodePngToBmp(in.get(), nullptr, dst);
}
