// JPEG to a bottom-up BMP with libjpeg: 24-bit for colour sources, 8-bit with a gray colour
// table for grayscale sources. A fatal libjpeg error returns here instead of ending the
// process. Written C-style: nothing with a destructor lives across the error jump.
#include "conversion_messages.h"
#include "conversion_settings.h"
#include "little_endian.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace {

constexpr int kHeaderSize = 54;
constexpr int kGrayTableEntries = 256;

struct ReturningErrorManager {
    jpeg_error_mgr standard;
    jmp_buf jump;
};

// libjpeg's message on standard error, then back to the decoder's caller.
void ReturnToCaller(j_common_ptr decompressor) {
    (*decompressor->err->output_message)(decompressor);
    longjmp(reinterpret_cast<ReturningErrorManager*>(decompressor->err)->jump, 1);
}

bool IsRgbOutput(const jpeg_decompress_struct* d) {
    return d->out_color_space == JCS_RGB && !d->quantize_colors;
}

size_t PaddedRowBytes(const jpeg_decompress_struct* d) {
    size_t stride = static_cast<size_t>(d->output_width) * d->output_components;
    return (stride + 3) & ~static_cast<size_t>(3);
}

void WriteGrayTable(FILE* f) {
    unsigned char table[4 * kGrayTableEntries];
    for (int i = 0; i < kGrayTableEntries; ++i) {
        unsigned char level = static_cast<unsigned char>(i);
        unsigned char entry[4] = {level, level, level, 0};
        memcpy(table + 4 * i, entry, 4);
    }
    fwrite(table, 1, sizeof table, f);
}

// Colour (three RGB components) and plain gray can be written as a BMP that the binarising
// step reads as it is meant; CMYK and the rest cannot.
bool CanWrite(const jpeg_decompress_struct* d) {
    if (d->quantize_colors) return false;
    if (d->out_color_space == JCS_RGB) return d->output_components == 3;
    if (d->out_color_space == JCS_GRAYSCALE) return d->output_components == 1;
    return false;
}

int DecodeToBmp(FILE* in, FILE* out) {
    jpeg_decompress_struct d;
    ReturningErrorManager errors;
    unsigned char* volatile image = nullptr;
    d.err = jpeg_std_error(&errors.standard);
    errors.standard.error_exit = ReturnToCaller;
    if (setjmp(errors.jump)) {
        free(image);
        jpeg_destroy_decompress(&d);
        return -1;
    }
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, in);
    jpeg_read_header(&d, TRUE);
    if (d.out_color_space != JCS_RGB && d.out_color_space != JCS_GRAYSCALE) {
        jpeg_destroy_decompress(&d);
        return -1;
    }
    jpeg_start_decompress(&d);
    const size_t stride = static_cast<size_t>(d.output_width) * d.output_components;
    const unsigned long long bmpBytes =
        kHeaderSize + 4ULL * kGrayTableEntries +
        static_cast<unsigned long long>(PaddedRowBytes(&d)) * d.output_height;
    if (!CanWrite(&d) || bmpBytes > UINT32_MAX) { // the BMP sizes are 32-bit fields
        jpeg_destroy_decompress(&d);
        return -1;
    }
    write_bmp_header(&d, out);
    if (!IsRgbOutput(&d)) WriteGrayTable(out);

    image = static_cast<unsigned char*>(calloc(d.output_height, stride));
    if (image == nullptr) {
        jpeg_destroy_decompress(&d);
        return -1;
    }
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = image + static_cast<size_t>(d.output_scanline) * stride;
        jpeg_read_scanlines(&d, &row, 1);
    }
    write_pixel_data(&d, image, out);
    free(image);
    image = nullptr;
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return 0;
}

} // namespace

void write_bmp_header(jpeg_decompress_struct* d, FILE* f) {
    const bool rgb = IsRgbOutput(d);
    const uint32_t colours = rgb ? 0 : kGrayTableEntries;
    const uint32_t offBits = kHeaderSize + 4 * colours;
    const uint32_t rowBytes = static_cast<uint32_t>(PaddedRowBytes(d));
    const uint32_t density = d->density_unit == 2 ? 100 : 0;
    unsigned char file[14] = {'B', 'M'};
    WriteLe32(file + 2, offBits + d->output_height * rowBytes);
    WriteLe32(file + 10, offBits);
    unsigned char info[40] = {};
    WriteLe32(info, 40);
    WriteLe32(info + 4, d->output_width);
    WriteLe32(info + 8, d->output_height);
    WriteLe16(info + 12, 1);
    WriteLe16(info + 14, rgb ? 24 : 8);
    WriteLe32(info + 24, d->X_density * density);
    WriteLe32(info + 28, d->Y_density * density);
    WriteLe32(info + 32, colours);
    if (fwrite(file, 1, sizeof file, f) != sizeof file) fputs(kMsgFileHeaderWrite, stdout);
    if (fwrite(info, 1, sizeof info, f) != sizeof info) fputs(kMsgInfoHeaderWrite, stdout);
}

void write_pixel_data(jpeg_decompress_struct* d, unsigned char* image, FILE* f) {
    const size_t stride = static_cast<size_t>(d->output_width) * d->output_components;
    const size_t rowBytes = PaddedRowBytes(d);
    unsigned char* row = static_cast<unsigned char*>(calloc(rowBytes ? rowBytes : 1, 1));
    if (row == nullptr) return;
    const bool swapTriples = d->output_components == 3;
    for (size_t y = d->output_height; y-- > 0;) {
        const unsigned char* in = image + y * stride;
        if (swapTriples) {
            for (size_t j = 0; j + 2 < stride; j += 3) {
                row[j] = in[j + 2];
                row[j + 1] = in[j + 1];
                row[j + 2] = in[j];
            }
        } else {
            memcpy(row, in, stride);
        }
        fwrite(row, 1, rowBytes, f);
    }
    free(row);
}

int switch_jpeg_picture(const char* src, const char* dst) {
    if (src == nullptr || dst == nullptr) return -1;
    FILE* in = fopen(src, "rb");
    if (in == nullptr) {
        fprintf(stderr, kMsgCannotOpenFormat, src);
        return -1;
    }
    FILE* out = fopen(dst, "wb");
    if (out == nullptr) {
        fprintf(stderr, kMsgCannotOpenFormat, dst);
        fclose(in);
        return -1;
    }
    int result = DecodeToBmp(in, out);
    fclose(in);
    if (fclose(out) != 0) result = -1;
    return result;
}
