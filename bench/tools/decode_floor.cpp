// The floor of the picture benchmark: a file decoded into memory with libjpeg-turbo or libpng and
// nothing else, called in process by the Python harness (ctypes) beside libmonobmp and Pillow.
//   FloorDecodeJpeg(path, gray): the whole picture as RGB (gray 0) or as its luma (gray 1)
//   FloorDecodePng(path): the whole picture, palettes and low depths expanded, as stored
// Each returns a sum of a sample of the decoded bytes (a check that they are there, at no cost to
// speak of), or -1. BenchTakeRow is a rows function for libmonobmp's OneBitDllPictureRows that
// copies each row into the picture buffer a caller would keep.
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace {

struct JumpingErrors {
    jpeg_error_mgr standard;
    jmp_buf jump;
};

void JumpBack(j_common_ptr d) {
    longjmp(reinterpret_cast<JumpingErrors*>(d->err)->jump, 1);
}

long long Sum(const std::vector<unsigned char>& bytes) {
    long long sum = 0;
    for (size_t i = 0; i < bytes.size(); i += 4093)
        sum += bytes[i];
    return sum;
}

} // namespace

extern "C" int BenchTakeRow(void*, const unsigned char* dots, int row, int width, int height) {
    static std::vector<unsigned char> picture;
    const size_t bytes = static_cast<size_t>(width + 7) / 8;
    if (row == 0) picture.resize(bytes * static_cast<size_t>(height));
    std::copy(dots, dots + bytes, picture.begin() + static_cast<ptrdiff_t>(bytes * row));
    return 1;
}

extern "C" long long FloorDecodeJpeg(const char* path, int gray) {
    FILE* f = fopen(path, "rb");
    if (f == nullptr) return -1;
    jpeg_decompress_struct d;
    JumpingErrors errors;
    d.err = jpeg_std_error(&errors.standard);
    errors.standard.error_exit = JumpBack;
    std::vector<unsigned char> image;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&d);
        fclose(f);
        return -1;
    }
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    if (gray) d.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&d);
    const size_t stride = size_t{d.output_width} * d.output_components;
    image.resize(stride * d.output_height);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = image.data() + d.output_scanline * stride;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    fclose(f);
    return Sum(image);
}

extern "C" long long FloorDecodePng(const char* path) {
    FILE* f = fopen(path, "rb");
    if (f == nullptr) return -1;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<unsigned char> image;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(f);
        return -1;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t stride = png_get_rowbytes(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    image.resize(stride * height);
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = image.data() + y * stride;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    return Sum(image);
}
