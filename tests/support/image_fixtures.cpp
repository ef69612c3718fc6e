/*
 * Builds picture files for tests and decodes JPEGs for comparison. BMP bytes are put together in
 * memory by MakeBmp from a palette and from rows that must already be padded and in file order,
 * which Rows24 produces for 24-bit pictures. The JPEG and PNG writers take top-down samples and go
 * straight to a path, throwing std::runtime_error when it cannot be opened. DecodeJpeg reports
 * that case by returning false instead.
 */
#include "image_fixtures.h"

#include <cstdio>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>

namespace {

// Lowest byte first, as BMP fields are stored: 40 with size 4 becomes 28 00 00 00. The bytes are
// overwritten in place, so out must already reach at + size.
void PutLe(Bytes& out, size_t at, uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
        out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

// A 0 bit in a 1-bit picture selects the first entry, so the same rows come out inverted between
// these two palettes.
const Bytes kDarkFirstPalette = {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00};
const Bytes kLightFirstPalette = {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00};

Bytes PaletteOf(std::initializer_list<Bgr> colours) {
    Bytes out;
    for (const Bgr& c : colours)
        out.insert(out.end(), {c.b, c.g, c.r, 0});
    return out;
}

// Rounds the row's bits up to whole 32-bit words: 24-bit at width 3 is 72 bits, (72 + 31) / 32 = 3
// words, 12 bytes.
int BmpStride(int depth, int width) {
    return (depth * width + 31) / 32 * 4;
}

// Sizes and offsets follow from the palette and rows passed in, but width, height and depth are
// written unchecked, so a test can describe a picture its rows do not match. A negative height
// keeps its two's complement bits, which BMP readers take as top-down rows.
Bytes MakeBmp(int32_t width, int32_t height, uint16_t depth, const Bytes& palette,
              const Bytes& rows, uint32_t colourCount) {
    Bytes out(54, 0);
    out[0] = 'B';
    out[1] = 'M';
    PutLe(out, 2, static_cast<uint32_t>(54 + palette.size() + rows.size()), 4);
    // With a two-entry palette the pixels start at 54 + 8 = 62.
    PutLe(out, 10, static_cast<uint32_t>(54 + palette.size()), 4);
    PutLe(out, 14, 40, 4);
    PutLe(out, 18, static_cast<uint32_t>(width), 4);
    PutLe(out, 22, static_cast<uint32_t>(height), 4);
    PutLe(out, 26, 1, 2);
    PutLe(out, 28, depth, 2);
    PutLe(out, 34, static_cast<uint32_t>(rows.size()), 4);
    PutLe(out, 46, colourCount, 4);
    out.insert(out.end(), palette.begin(), palette.end());
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

Bytes Rows24(int width, int height, const std::function<Bgr(int, int)>& pixel) {
    const int stride = BmpStride(24, width);
    Bytes out;
    for (int y = height - 1; y >= 0; --y) {
        // Zero-filled so the padding is defined: at width 3, 9 colour bytes are followed by 3
        // zeros.
        Bytes row(stride, 0);
        for (int x = 0; x < width; ++x) {
            Bgr c = pixel(x, y);
            row[3 * x] = c.b;
            row[3 * x + 1] = c.g;
            row[3 * x + 2] = c.r;
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

void WriteJpeg(const std::string& path, int width, int height, int components, const Bytes& samples,
               int densityUnit, int xDensity, int yDensity, bool progressive) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot write " + path);
    jpeg_compress_struct c;
    jpeg_error_mgr errors;
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = components;
    c.in_color_space = components == 4 ? JCS_CMYK : components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // Needs in_color_space set beforehand, and resets the density and scan script, so those are
    // set after it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    c.density_unit = static_cast<UINT8>(densityUnit);
    c.X_density = static_cast<UINT16>(xDensity);
    c.Y_density = static_cast<UINT16>(yDensity);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        // jpeg_write_scanlines advances next_scanline, which moves this pointer on. libjpeg only
        // reads the row; the cast is there because JSAMPROW is not const.
        JSAMPROW row = const_cast<uint8_t*>(samples.data()) +
                       static_cast<size_t>(c.next_scanline) * width * components;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    fclose(f);
}

bool DecodeJpeg(const std::string& path, int& width, int& height, int& components, Bytes& samples) {
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    jpeg_decompress_struct d;
    jpeg_error_mgr errors;
    d.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    // The output size and component count are final only once decompression has started.
    width = static_cast<int>(d.output_width);
    height = static_cast<int>(d.output_height);
    components = d.output_components;
    samples.assign(static_cast<size_t>(width) * height * components, 0);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = samples.data() + static_cast<size_t>(d.output_scanline) * width * components;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    fclose(f);
    return true;
}

void WritePng(const std::string& path, int width, int height, int colorType, int bitDepth,
              const Bytes& rows, const Bytes& rgbPalette, const Bytes& transparency) {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handlers given, libpng reports a failure by jumping back here, where the
    // struct and file are released before throwing.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        throw std::runtime_error("libpng failed writing " + path);
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                 bitDepth, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!rgbPalette.empty())
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(rgbPalette.data()),
                     static_cast<int>(rgbPalette.size() / 3));
    // Only alpha bytes are passed, one per palette entry from entry 0, with no transparent colour.
    if (!transparency.empty())
        png_set_tRNS(png, info, transparency.data(), static_cast<int>(transparency.size()),
                     nullptr);
    png_write_info(png, info);
    // Row length comes from the data, so rows must hold height equal rows and height must not be
    // 0: 1-bit at width 10 needs 2 bytes per row.
    const size_t rowBytes = rows.size() / static_cast<size_t>(height);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rows.data() + static_cast<size_t>(y) * rowBytes);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    fclose(f);
}
