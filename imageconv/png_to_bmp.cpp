// PNG to a bottom-up 24-bit BMP with libpng: palettes and low gray depths expanded, alpha
// dropped without compositing. libpng's errors jump back here; nothing with a destructor lives
// across that jump.
#include "conversion_messages.h"
#include "conversion_settings.h"
#include "little_endian.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <png.h>

namespace {

constexpr int kHeaderSize = 54;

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

size_t BmpRowBytes(uint32_t width) {
    return (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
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

int ReadOpenPng(FILE* f, pNgdata* out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return -1;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return -1;
    }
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
    FILE* f = fopen(path, "rb");
    if (f == nullptr) return -1;
    int result = ReadOpenPng(f, out);
    fclose(f);
    return result;
}

int write_bmp_infohead(FILE* f, pNgdata* img) {
    if (img == nullptr || img->data == nullptr) return 1;
    const size_t rowBytes = BmpRowBytes(img->width);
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
    const unsigned long long imageBytes =
        static_cast<unsigned long long>(BmpRowBytes(img->width)) * img->height;
    if (imageBytes + kHeaderSize > UINT32_MAX) return 1; // the BMP sizes are 32-bit fields
    FILE* f = fopen(path, "wb");
    if (f == nullptr) {
        fputs(kMsgPngBmpOpen, stdout);
        return 1;
    }
    unsigned char file[14] = {'B', 'M'};
    WriteLe32(file + 2, static_cast<uint32_t>(kHeaderSize + imageBytes));
    WriteLe32(file + 10, kHeaderSize);
    unsigned char info[40] = {};
    WriteLe32(info, 40);
    WriteLe32(info + 4, img->width);
    WriteLe32(info + 8, img->height);
    WriteLe16(info + 12, 1);
    WriteLe16(info + 14, 24);
    if (fwrite(file, 1, sizeof file, f) != sizeof file) fputs(kMsgFileHeaderWrite, stdout);
    if (fwrite(info, 1, sizeof info, f) != sizeof info) fputs(kMsgInfoHeaderWrite, stdout);
    write_bmp_infohead(f, img);
    fclose(f);
    return 0;
}

int switch_png_picture(char* src, char* dst) {
    pNgdata img;
    if (read_png(src, &img) != 0) return -1;
    int result = write_bmp_head(dst, &img) != 0 ? -1 : 0;
    free(img.data);
    return result;
}
