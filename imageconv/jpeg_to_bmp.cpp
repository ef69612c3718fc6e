// JPEG to a bottom-up BMP with libjpeg: 24-bit for colour sources, 8-bit with a gray colour
// table for grayscale sources. A fatal libjpeg error, and a warning that the data is corrupt or
// ends early (libjpeg would fill the rest with made-up rows), return here instead of ending the
// process. Written C-style: nothing with a destructor lives across the error jump.
#include "bmp_format.h"
#include "conversion_messages.h"
#include "conversion_settings.h"
#include "conversion_steps.h"
#include "fileio/regular_file.h"
#include "jpeg_limits.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

namespace {

constexpr int kGrayTableEntries = 256;
constexpr size_t kWriteBlockBytes = 1 << 20;

struct ReturningErrorManager {
    jpeg_error_mgr standard;
    void (*standardEmit)(j_common_ptr, int);
    jmp_buf jump;
};

// libjpeg's message on standard error, then back to the decoder's caller.
void ReturnToCaller(j_common_ptr decompressor) {
    (*decompressor->err->output_message)(decompressor);
    longjmp(reinterpret_cast<ReturningErrorManager*>(decompressor->err)->jump, 1);
}

// A warning (level -1) means corrupt or missing data that libjpeg would paper over; it ends the
// decode like an error. The one about an unknown JFIF version says nothing about the picture.
void EndOnWarning(j_common_ptr decompressor, int level) {
    ReturningErrorManager* errors = reinterpret_cast<ReturningErrorManager*>(decompressor->err);
    const int code = errors->standard.msg_code;
    if (level < 0 && code != JWRN_JFIF_MAJOR) ReturnToCaller(decompressor);
    (*errors->standardEmit)(decompressor, level);
}

// libjpeg-turbo can hand out the samples in blue, green, red order directly: the same values
// that reversing its red, green, blue triples gives, without the extra pass.
#ifdef JCS_EXTENSIONS
constexpr bool kHasBgrOutput = true;
constexpr J_COLOR_SPACE kBgr = JCS_EXT_BGR;
#else
constexpr bool kHasBgrOutput = false;
constexpr J_COLOR_SPACE kBgr = JCS_RGB;
#endif

bool IsRgbOutput(const jpeg_decompress_struct* d) {
    return (d->out_color_space == JCS_RGB || d->out_color_space == kBgr) && !d->quantize_colors;
}

// Whole bytes of every output component, padded to 4.
size_t PaddedRowBytes(const jpeg_decompress_struct* d) {
    return static_cast<size_t>(BmpRowBytes(8 * d->output_components, d->output_width));
}

uint32_t TableEntries(const jpeg_decompress_struct* d) {
    return IsRgbOutput(d) ? 0 : kGrayTableEntries;
}

// One decoded row into a BMP row: RGB triples reversed to blue, green, red; gray copied. The
// padding bytes of bmpRow are left as they are (zero).
void ToBmpRow(const unsigned char* in, size_t stride, J_COLOR_SPACE space, unsigned char* bmpRow) {
    if (space == JCS_RGB) {
        for (size_t j = 0; j + 2 < stride; j += 3) {
            bmpRow[j] = in[j + 2];
            bmpRow[j + 1] = in[j + 1];
            bmpRow[j + 2] = in[j];
        }
    } else {
        memcpy(bmpRow, in, stride);
    }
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
    if (d->out_color_space == JCS_RGB || d->out_color_space == kBgr)
        return d->output_components == 3;
    if (d->out_color_space == JCS_GRAYSCALE) return d->output_components == 1;
    return false;
}

} // namespace

int DecodeJpegToBmp(FILE* in, FILE* out) {
    if (in == nullptr || out == nullptr) return -1;
    jpeg_decompress_struct d;
    ReturningErrorManager errors;
    d.err = jpeg_std_error(&errors.standard);
    errors.standard.error_exit = ReturnToCaller;
    errors.standardEmit = errors.standard.emit_message;
    errors.standard.emit_message = EndOnWarning;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&d);
        return -1;
    }
    jpeg_create_decompress(&d);
    d.mem->max_memory_to_use = LibjpegMemoryBudget();
    jpeg_stdio_src(&d, in);
    jpeg_read_header(&d, TRUE);
    // Before anything is allocated for the picture: a few bytes can declare 65535 x 65535.
    if (!ImagePixelsAllowed(d.image_width, d.image_height) || TooShortForItsBlocks(&d, in) ||
        (d.out_color_space != JCS_RGB && d.out_color_space != JCS_GRAYSCALE)) {
        jpeg_destroy_decompress(&d);
        return -1;
    }
    if (kHasBgrOutput && d.out_color_space == JCS_RGB) d.out_color_space = kBgr;
    jpeg_start_decompress(&d);
    const size_t stride = static_cast<size_t>(d.output_width) * d.output_components;
    const unsigned long long bmpBytes =
        kBmpHeadersBytes + 4ULL * kGrayTableEntries +
        static_cast<unsigned long long>(PaddedRowBytes(&d)) * d.output_height;
    if (!CanWrite(&d) || bmpBytes > UINT32_MAX) { // the BMP sizes are 32-bit fields
        jpeg_destroy_decompress(&d);
        return -1;
    }
    write_bmp_header(&d, out);
    if (!IsRgbOutput(&d)) WriteGrayTable(out);
    if (fflush(out) != 0) {
        jpeg_destroy_decompress(&d);
        return -1;
    }
    // Decoded rows are gathered a block at a time in file order (the block's last decoded row
    // first) and each block written at its place: no whole-image buffer, few large writes.
    // The block comes from the decompressor's image pool, released with it on every path.
    const size_t rowBytes = PaddedRowBytes(&d);
    const size_t blockRows = std::max<size_t>(1, kWriteBlockBytes / rowBytes);
    const off_t pixelStart = static_cast<off_t>(kBmpHeadersBytes + 4 * TableEntries(&d));
    JSAMPARRAY sample = (*d.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d), JPOOL_IMAGE,
                                               static_cast<JDIMENSION>(stride), 1);
    JSAMPARRAY block = (*d.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d), JPOOL_IMAGE,
                                              static_cast<JDIMENSION>(rowBytes * blockRows), 1);
    memset(block[0], 0, rowBytes * blockRows);
    while (d.output_scanline < d.output_height) {
        const size_t first = d.output_scanline;
        const size_t rows = std::min<size_t>(blockRows, d.output_height - first);
        for (size_t k = 0; k < rows; ++k) {
            jpeg_read_scanlines(&d, sample, 1);
            ToBmpRow(sample[0], stride, d.out_color_space, block[0] + (rows - 1 - k) * rowBytes);
        }
        const size_t fileRow = d.output_height - first - rows; // of the block's first file row
        const off_t at = pixelStart + static_cast<off_t>(fileRow * rowBytes);
        const size_t length = rows * rowBytes;
        if (pwrite(fileno(out), block[0], length, at) != static_cast<ssize_t>(length)) {
            jpeg_destroy_decompress(&d);
            return -1;
        }
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return 0;
}

void write_bmp_header(jpeg_decompress_struct* d, FILE* f) {
    const uint32_t density = d->density_unit == 2 ? 100 : 0; // dots per centimetre only
    BmpHeaders headers =
        BottomUpBmpHeaders(d->output_width, d->output_height, IsRgbOutput(d) ? 24 : 8,
                           TableEntries(d), static_cast<uint32_t>(PaddedRowBytes(d)));
    headers.info.biXPelsPerMeter = static_cast<int32_t>(d->X_density * density);
    headers.info.biYPelsPerMeter = static_cast<int32_t>(d->Y_density * density);
    WriteBmpHeadersReporting(f, headers);
}

void write_pixel_data(jpeg_decompress_struct* d, unsigned char* image, FILE* f) {
    const size_t stride = static_cast<size_t>(d->output_width) * d->output_components;
    const size_t rowBytes = PaddedRowBytes(d);
    unsigned char* row = static_cast<unsigned char*>(calloc(rowBytes ? rowBytes : 1, 1));
    if (row == nullptr) return;
    for (size_t y = d->output_height; y-- > 0;) {
        ToBmpRow(image + y * stride, stride, d->out_color_space, row);
        fwrite(row, 1, rowBytes, f);
    }
    free(row);
}

int switch_jpeg_picture(const char* src, const char* dst) {
    if (src == nullptr || dst == nullptr) return -1;
    RegularFile in(src); // a FIFO or a device would block or never end
    if (in.get() == nullptr) {
        fprintf(stderr, kMsgCannotOpenFormat, src);
        return -1;
    }
    OwnedFile out = CreateFileForWriting(dst);
    if (!out) {
        fprintf(stderr, kMsgCannotOpenFormat, dst);
        return -1;
    }
    const int result = DecodeJpegToBmp(in.get(), out.get());
    return CloseFile(std::move(out)) ? result : -1;
}
