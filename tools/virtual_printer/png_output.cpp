#include "png_output.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Receipts taller than this (about 1 m of paper) are compressed at zlib's fastest level.
constexpr int kFastCompressionRows = 8192;

// One row of dots as 1-bit gray, eight dots a byte, leftmost in bit 7; a set bit is white.
void PackRow(const uint8_t* printed, int width, png_byte* row) {
    const int whole = width / 8;
    for (int i = 0; i < whole; ++i) {
        const uint8_t* eight = printed + 8 * i;
        unsigned byte = 0;
        for (int bit = 0; bit < 8; ++bit)
            byte = (byte << 1) | unsigned(eight[bit] != 0);
        row[i] = png_byte(~byte);
    }
    if (whole * 8 == width) return;
    unsigned byte = 0;
    for (int x = whole * 8; x < whole * 8 + 8; ++x)
        byte = (byte << 1) | unsigned(x < width && printed[x] != 0);
    row[whole] = png_byte(~byte);
}

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

void NoFlush(png_structp) {}

// libpng reports errors by longjmp; everything that must be released is outside this frame.
// The rows go to file, or to bytes when file is null.
bool WriteRows(FILE* file, std::string* bytes, const DotSurface& dots, std::vector<png_byte>& row) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    if (file)
        png_init_io(png, file);
    else
        png_set_write_fn(png, bytes, AppendBytes, NoFlush);
    const int height = dots.height() > 0 ? dots.height() : 1;
    png_set_IHDR(png, info, dots.width(), height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A receipt metres long (random bytes, say) is compressed for speed: zlib's default level
    // takes a third of the program's time on it, to halve a file that is large either way.
    // Receipts of ordinary length keep the default's smaller files.
    if (height > kFastCompressionRows) png_set_compression_level(png, Z_BEST_SPEED);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const uint8_t* printed = y < dots.height() ? dots.Row(y) : nullptr;
        if (printed && AnyPrinted(printed, dots.width()))
            PackRow(printed, dots.width(), row.data());
        else
            std::fill(row.begin(), row.end(), 0xFF);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool WriteDotsPng(const DotSurface& dots, const std::string& path) {
    if (dots.width() <= 0) return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    std::vector<png_byte> row((dots.width() + 7) / 8);
    bool written = WriteRows(file, nullptr, dots, row);
    if (std::fclose(file) != 0) written = false;
    return written;
}

bool EncodeDotsPng(const DotSurface& dots, std::string* bytes) {
    bytes->clear();
    if (dots.width() <= 0) return false;
    std::vector<png_byte> row((dots.width() + 7) / 8);
    return WriteRows(nullptr, bytes, dots, row);
}
