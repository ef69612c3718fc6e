// The streaming picture path: every PNG and BMP kind against the pixels of its definition (the
// committed fixtures of fixtures/make_picture_fixtures.py, computed again here), every JPEG kind
// against libjpeg's own decode, the EXIF orientations, fitted sizes and the box filter, the rows
// and the BMP output giving the same dots top row first, pixels in memory, and each refusal with
// its words. Dots are compared after both the threshold and Floyd-Steinberg, whose pattern
// changes with any gray value that is one level off.
#include "image_fixtures.h"
#include "monobmp.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

// ---- Dots, as the rows function hands them and as they should be -----------------------------

struct Rows {
    // The size stays -1 until the first row arrives, so a picture that was refused before handing
    // over a row can be told from one that was read.
    int width = -1, height = -1;
    std::vector<Bytes> dots;
    // Both flags start true and a single contradicting row clears them for good, so checking them
    // once after the call covers the whole picture.
    bool inOrder = true, steadySizes = true;
};

// Collects the rows of one picture into the Rows that context points to. The result 1 asks for the
// next row; StopAtOnce below returns 0 to end the picture instead.
int TakeRow(void* context, const unsigned char* dots, int row, int width, int height) {
    Rows* rows = static_cast<Rows*>(context);
    if (rows->width < 0) rows->width = width, rows->height = height;
    if (width != rows->width || height != rows->height) rows->steadySizes = false;
    // The number of rows stored so far is the index the next row must carry, so a skipped,
    // repeated or bottom-up row clears the flag. The comparison has to come before the append.
    if (row != static_cast<int>(rows->dots.size())) rows->inOrder = false;
    // One bit a dot, padded to whole bytes: 11 dots take (11 + 7) / 8 = 2 bytes. The row is
    // copied, so the test does not rely on the pointer after returning.
    rows->dots.emplace_back(dots, dots + (width + 7) / 8);
    return 1;
}

// Without a result pointer anything but Done fails the test here; with one, the caller judges the
// result itself. The order and steady size of the rows are checked in both cases.
Rows RowsOf(const std::string& path, int method, unsigned fit, int* result = nullptr) {
    Rows rows;
    const int r = OneBitDllPictureRows(path.c_str(), method, fit, TakeRow, &rows);
    if (result != nullptr) *result = r;
    EXPECT_TRUE(result != nullptr || r == OneBitDllPictureDone) << path << ": result " << r;
    EXPECT_TRUE(rows.inOrder && rows.steadySizes) << path;
    return rows;
}

struct GrayPicture {
    int width = 0, height = 0;
    Bytes gray; // top row first
    // There is no bounds check, and gray must already have its full size before a pixel is written
    // through this.
    uint8_t& at(int x, int y) { return gray[static_cast<size_t>(y) * width + x]; }
};

// Evaluates value(x, y) for each pixel, row by row from the top, so a picture can be defined by a
// formula alone.
GrayPicture MakeGray(int width, int height, const std::function<uint8_t(int, int)>& value) {
    GrayPicture g{width, height, Bytes(static_cast<size_t>(width) * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            g.at(x, y) = value(x, y);
    return g;
}

// The dots of a gray picture through the library's own row ditherer (the threshold at 128 or a
// diffusion), as printed dots: 1 = black.
std::vector<Bytes> DotsOf(const GrayPicture& g, int method) {
    // One ditherer serves the whole picture, because a diffusion carries its error from a row into
    // the next. The rows must therefore go in from the top, with none left out.
    OneBitDllDither* dither = OneBitDllDitherCreate(method, g.width);
    EXPECT_NE(dither, nullptr);
    std::vector<Bytes> rows;
    const size_t bytes = static_cast<size_t>(g.width + 7) / 8;
    for (int y = 0; y < g.height; ++y) {
        Bytes row(bytes);
        OneBitDllDitherRow(dither, g.gray.data() + static_cast<size_t>(y) * g.width, row.data());
        // The ditherer sets a bit for white while printed dots set it for black, so each byte is
        // inverted.
        for (uint8_t& b : row)
            b = static_cast<uint8_t>(~b);
        // The inversion also turns the spare bits behind the last dot, so they are cleared. For 11
        // dots, 0xFF00 >> 3 is 0x1FE0, whose low byte 0xE0 keeps the three dots of the second
        // byte.
        if (g.width % 8 != 0) row.back() &= static_cast<uint8_t>(0xFF00 >> (g.width % 8));
        rows.push_back(row);
    }
    OneBitDllDitherFree(dither);
    return rows;
}

// "" when equal, else where they first differ.
std::string Difference(const Rows& got, const std::vector<Bytes>& want, int width) {
    // The sizes are settled first, because the loop below indexes both pictures by the wanted
    // size.
    if (got.width != width || got.height != static_cast<int>(want.size()))
        return "size " + std::to_string(got.width) + " x " + std::to_string(got.height) +
               ", want " + std::to_string(width) + " x " + std::to_string(want.size());
    for (size_t y = 0; y < want.size(); ++y)
        for (int x = 0; x < width; ++x) {
            // The leftmost dot is the highest bit of its byte: x = 10 is byte 1, mask 0x20. Only
            // bits below the width are looked at, so padding never counts as a difference.
            const int mask = 0x80 >> (x % 8);
            if ((got.dots[y][x / 8] & mask) != (want[y][x / 8] & mask))
                return "first different dot (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    return "";
}

// Reads the file once for each of three methods and compares it with the wanted grays sent through
// the same method. Both sides share the ditherer, so a difference points to the gray values, the
// size or the row handling rather than to the dither pattern itself.
void ExpectDots(const std::string& path, const GrayPicture& want, const std::string& what,
                unsigned fit = 0) {
    for (int method : {DitherThreshold, DitherFloydSteinbergRows, DitherFloydSteinberg}) {
        const Rows rows = RowsOf(path, method, fit);
        EXPECT_EQ(Difference(rows, DotsOf(want, method), want.width), "")
            << what << ", method " << method;
    }
}

uint8_t TypicalGray(int r, int g, int b) {
    unsigned char out;
    // The library's function takes blue first, while this helper takes red first; swapping the two
    // here would give wrong weights to red and blue.
    RGB2GrayTypical(&out, static_cast<unsigned char>(b), static_cast<unsigned char>(g),
                    static_cast<unsigned char>(r));
    return out;
}

// Over white paper: round((c a + 255 (255 - a)) / 255).
int OverWhite(int c, int a) {
    // Adding 127 before dividing by 255 rounds to nearest; 255 is odd, so no exact half occurs.
    // For c = 100, a = 128: (12800 + 32385 + 127) / 255 = 177. Alpha 0 gives 255, alpha 255 gives
    // c unchanged.
    return (c * a + 255 * (255 - a) + 127) / 255;
}

// Each channel is laid over white and rounded before the gray formula is applied. Doing it the
// other way round could end one level off, which the diffusion methods would show.
uint8_t GrayOverWhite(int r, int g, int b, int a) {
    return TypicalGray(OverWhite(r, a), OverWhite(g, a), OverWhite(b, a));
}

// ---- The fixtures' definition (fixtures/make_picture_fixtures.py) ------------------------------

constexpr int kFixtureWidth = 11, kFixtureHeight = 7;

std::string Fixture(const std::string& name) {
    // ORVEL_SOURCE_DIR must be defined by the build as a string literal naming the source tree, so
    // the tests find the fixtures from whichever directory they run in.
    return std::string(ORVEL_SOURCE_DIR) + "/tests/imageconv/fixtures/" + name;
}

int Level(int x, int y, int c, int seed) {
    // The fixture script must use the same pattern, so a factor changed here means new fixtures.
    // Example: x = 3, y = 2, c = 0, seed 13 gives 111 + 182 + 0 + 221 = 514, and 514 % 256 = 2.
    return (37 * x + 91 * y + 53 * c + 17 * seed) % 256;
}

int Sample(int x, int y, int c, int seed, int depth) {
    const int s = Level(x, y, c, seed);
    // The low byte follows a pattern of its own, so a 16-bit sample is not just its high byte
    // repeated, and a reader that merely dropped the low byte could differ from the rounding in
    // To8.
    if (depth == 16) return s * 256 + (13 * x + 29 * y + 7 * c + seed) % 256;
    // Shallow samples are the top bits of the level: at depth 2, level 200 becomes 200 >> 6 = 3.
    return s >> (8 - depth);
}

// A sample of `depth` bits as 8, rounded: v x 255 / (2^depth - 1).
int To8(int v, int depth) {
    const int top = (1 << depth) - 1;
    // Half the divisor is added to round to nearest. Depth 2, v = 1: (255 + 1) / 3 = 85. Depth 5,
    // v = 16: (4080 + 15) / 31 = 132. At depth 16 the product stays below 17 million, well inside
    // an int.
    return (v * 255 + top / 2) / top;
}

struct Rgb {
    int r, g, b;
};
Rgb PaletteColour(int i) {
    // The palettes of the PNG and the BMP fixtures share this one formula; entry 1 is (80, 138,
    // 230).
    return {(67 * i + 13) % 256, (131 * i + 7) % 256, (29 * i + 201) % 256};
}

struct PngFixture {
    const char* name;
    // The colour type is PNG's own number: 0 gray, 2 RGB, 3 palette, 4 gray with alpha, 6 RGB with
    // alpha.
    int colourType, depth;
    // Stands for a tRNS chunk: an alpha for each of the first palette entries with colour type 3,
    // one fully clear colour with gray or RGB.
    bool transparency;
    int seed; // the fixture's row in the script's table
};

// Computes the gray a pixel of the fixture must come out as, without opening the file: the stored
// sample is rebuilt, brought to 8 bits, laid over white, and turned to gray where it has colour.
uint8_t PngGray(const PngFixture& f, int x, int y) {
    const int d = f.depth, s = f.seed;
    const bool keyed = f.transparency && f.colourType != 3;
    if (f.colourType == 3) {
        const int entries = 1 << d, i = Level(x, y, 0, s) >> (8 - d);
        // The alpha list stops after entries / 2 + 1 values and the remaining entries are opaque.
        // With 2 bits that is three values, 5, 102 and 199, and entry 3 gets 255.
        const int alpha = f.transparency && i < entries / 2 + 1 ? (97 * i + 5) % 256 : 255;
        const Rgb c = PaletteColour(i);
        return GrayOverWhite(c.r, c.g, c.b, alpha);
    }
    if (f.colourType == 0 || f.colourType == 4) { // gray levels are taken as they are
        const int v = Sample(x, y, 0, s, d);
        // The clear gray is the sample at (3, 2), so that pixel and any other with the same value
        // print white. The comparison uses the full depth; after To8, different 16-bit samples
        // could look equal.
        const bool clear = keyed && v == Sample(3, 2, 0, s, d);
        const int alpha = f.colourType == 4 ? To8(Sample(x, y, 1, s, d), d) : clear ? 0 : 255;
        return static_cast<uint8_t>(OverWhite(To8(v, d), alpha));
    }
    int c[3], key[3];
    for (int k = 0; k < 3; ++k)
        c[k] = Sample(x, y, k, s, d), key[k] = Sample(3, 2, k, s, d);
    // A pixel is clear only when all three channels equal the key, again compared at full depth.
    const bool clear = keyed && c[0] == key[0] && c[1] == key[1] && c[2] == key[2];
    // Type 6 takes its alpha from a fourth sample; otherwise the pixel is either clear or opaque.
    const int alpha = f.colourType == 6 ? To8(Sample(x, y, 3, s, d), d) : clear ? 0 : 255;
    return GrayOverWhite(To8(c[0], d), To8(c[1], d), To8(c[2], d), alpha);
}

// FittedPngAndBmpAreTheExactBoxFilter picks entries 13 and 14 by position, and the last column
// must stay in step with the script's table, so new kinds belong at the end.
const PngFixture kPngFixtures[] = {
    {"gray1.png", 0, 1, false, 0},
    {"gray2_interlaced.png", 0, 2, false, 1},
    {"gray4.png", 0, 4, false, 2},
    {"gray8_trns.png", 0, 8, true, 3},
    {"gray16.png", 0, 16, false, 4},
    {"gray_alpha8_interlaced.png", 4, 8, false, 5},
    {"gray_alpha16.png", 4, 16, false, 6},
    {"palette1.png", 3, 1, false, 7},
    {"palette2_trns.png", 3, 2, true, 8},
    {"palette4_interlaced.png", 3, 4, false, 9},
    {"palette8_trns.png", 3, 8, true, 10},
    {"rgb8.png", 2, 8, false, 11},
    {"rgb16_trns_interlaced.png", 2, 16, true, 12},
    {"rgba8.png", 6, 8, false, 13},
    {"rgba16_interlaced.png", 6, 16, false, 14},
};

struct BmpFixture {
    const char* name;
    int depth;
    int colours; // table entries; 0: all 2^depth
    // green6 marks 16-bit pixels with six bits of green instead of five; alpha marks 32-bit pixels
    // whose fourth byte counts.
    bool green6, alpha;
    int seed;
};

uint8_t BmpGray(const BmpFixture& f, int x, int y) {
    const int s = f.seed;
    if (f.depth <= 8) {
        // The palette index is the top bits of the level, so the five-colour 4-bit fixture also
        // holds indices 5 to 15, which have no table entry.
        const int i = Level(x, y, 0, s) >> (8 - f.depth);
        if (f.colours != 0 && i >= f.colours) return 0; // past the table: black
        const Rgb c = PaletteColour(i);
        return TypicalGray(c.r, c.g, c.b);
    }
    const int r = Level(x, y, 0, s), g = Level(x, y, 1, s), b = Level(x, y, 2, s);
    if (f.depth == 16) {
        // The width of green changes the result: level 130 becomes 32 of 63 and then 130 with six
        // bits, but 16 of 31 and then 132 with five.
        const int g8 = f.green6 ? To8(g >> 2, 6) : To8(g >> 3, 5);
        return TypicalGray(To8(r >> 3, 5), g8, To8(b >> 3, 5));
    }
    // Without the alpha flag the pixel counts as opaque, so for plain 24 and 32 bits the white
    // paper has no effect.
    return GrayOverWhite(r, g, b, f.alpha ? Level(x, y, 3, s) : 255);
}

// FittedPngAndBmpAreTheExactBoxFilter uses entry 8, the 24-bit picture, by position.
const BmpFixture kBmpFixtures[] = {
    {"bmp1.bmp", 1, 0, false, false, 15},
    {"bmp2.bmp", 2, 0, false, false, 16},
    {"bmp4_five_colours.bmp", 4, 5, false, false, 17},
    {"bmp8_top_down.bmp", 8, 0, false, false, 18},
    {"bmp8_core_header.bmp", 8, 0, false, false, 19},
    {"bmp8_rows_after_a_gap.bmp", 8, 0, false, false, 20},
    {"bmp16.bmp", 16, 0, false, false, 21},
    {"bmp16_565.bmp", 16, 0, true, false, 22},
    {"bmp24.bmp", 24, 0, false, false, 23},
    {"bmp32.bmp", 32, 0, false, false, 24},
    {"bmp32_alpha_v5.bmp", 32, 0, false, true, 25},
};

// The wanted picture comes from the formulas above and never from another decoder, so the file and
// its definition have to agree on each dot.
TEST(PictureFormats, EveryPngKindGivesTheDotsOfItsDefinition) {
    for (const PngFixture& f : kPngFixtures)
        ExpectDots(Fixture(f.name),
                   MakeGray(kFixtureWidth, kFixtureHeight,
                            [&f](int x, int y) { return PngGray(f, x, y); }),
                   f.name);
}

TEST(PictureFormats, EveryBmpKindGivesTheDotsOfItsDefinition) {
    for (const BmpFixture& f : kBmpFixtures)
        ExpectDots(Fixture(f.name),
                   MakeGray(kFixtureWidth, kFixtureHeight,
                            [&f](int x, int y) { return BmpGray(f, x, y); }),
                   f.name);
}

// ---- JPEG, written and decoded by libjpeg here --------------------------------------------------

enum class JpegKind { Gray, YCbCr, Rgb, CmykAdobe, CmykPlain, Ycck };

struct JpegRecipe {
    // The tests fill the recipe by position, as in {kind, progressive, orientation,
    // bigEndianExif}; reordering the fields would silently change their meaning.
    JpegKind kind = JpegKind::YCbCr;
    bool progressive = false;
    int orientation = 0; // 0: no EXIF block
    bool bigEndianExif = false;
};

// Gives the bytes of one input pixel. YCbCr counts three because it is fed as RGB, Ycck four
// because it is fed as CMYK; libjpeg converts both while writing.
int ComponentsOf(JpegKind kind) {
    return kind == JpegKind::Gray ? 1 : kind == JpegKind::YCbCr || kind == JpegKind::Rgb ? 3 : 4;
}

// An EXIF block holding one tag, the orientation.
Bytes ExifOrientationBlock(int orientation, bool bigEndian) {
    // Writes the high byte first for big-endian and the low byte first otherwise; the cast drops
    // the bits above.
    auto u16 = [bigEndian](Bytes& b, int v) {
        b.push_back(static_cast<uint8_t>(bigEndian ? v >> 8 : v));
        b.push_back(static_cast<uint8_t>(bigEndian ? v : v >> 8));
    };
    // The two halves change places along with the bytes inside them: 8 is 00 00 00 08 big-endian
    // and 08 00 00 00 little-endian.
    auto u32 = [&](Bytes& b, int v) {
        if (bigEndian)
            u16(b, v >> 16), u16(b, v & 0xFFFF);
        else
            u16(b, v & 0xFFFF), u16(b, v >> 16);
    };
    Bytes b = {'E', 'x', 'i', 'f', 0, 0};
    b.insert(b.end(), bigEndian ? "MM" : "II", (bigEndian ? "MM" : "II") + 2);
    // 42 is the fixed number that follows the byte order mark in a TIFF header; a reader can check
    // its guess of the byte order with it.
    u16(b, 42);
    // The offset of the first directory counts from the byte order mark, not from "Exif". The
    // header is 2 + 2 + 4 = 8 bytes, so the directory follows at once.
    u32(b, 8);
    u16(b, 1);                                 // one entry
    u16(b, 0x0112), u16(b, 3), u32(b, 1);      // orientation, SHORT, one value
    // A SHORT sits at the front of the four-byte value field in both byte orders, so the two bytes
    // of fill come after it: orientation 6 big-endian is 00 06 00 00.
    u16(b, orientation), u16(b, 0), u32(b, 0); // the value, then no next directory
    return b;
}

// samples: top-down, ComponentsOf(kind) bytes a pixel (RGB for YCbCr and Rgb; the stored
// CMYK bytes for the CMYK kinds).
void WriteJpegAs(const std::string& path, int width, int height, const Bytes& samples,
                 const JpegRecipe& recipe) {
    FILE* f = fopen(path.c_str(), "wb");
    // ASSERT returns from the function on failure, which is possible only because it returns void.
    ASSERT_NE(f, nullptr);
    jpeg_compress_struct c;
    jpeg_error_mgr errors;
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it.
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = ComponentsOf(recipe.kind);
    // The input colour space has to be known before jpeg_set_defaults, which chooses the stored
    // one from it: YCbCr for RGB input, CMYK for CMYK input.
    c.in_color_space = recipe.kind == JpegKind::Gray ? JCS_GRAYSCALE
                       : c.input_components == 3     ? JCS_RGB
                                                     : JCS_CMYK;
    jpeg_set_defaults(&c);
    // These overrides come after the defaults, which would undo them. Setting RGB or YCCK also
    // makes libjpeg write an Adobe marker, from which a decoder learns the transform.
    if (recipe.kind == JpegKind::Rgb) jpeg_set_colorspace(&c, JCS_RGB);
    if (recipe.kind == JpegKind::Ycck) jpeg_set_colorspace(&c, JCS_YCCK);
    // libjpeg writes the Adobe marker for CMYK by default; without it the same four components are
    // read as plain ink.
    if (recipe.kind == JpegKind::CmykPlain) c.write_Adobe_marker = FALSE;
    jpeg_set_quality(&c, 95, TRUE);
    // The scan script depends on the number of components and the colour space, so it is made
    // after both are final.
    if (recipe.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    if (recipe.orientation != 0) {
        const Bytes exif = ExifOrientationBlock(recipe.orientation, recipe.bigEndianExif);
        // EXIF lives in an APP1 segment. libjpeg accepts extra markers only between
        // jpeg_start_compress and the first scanline.
        jpeg_write_marker(&c, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
    }
    const size_t stride = static_cast<size_t>(width) * c.input_components;
    while (c.next_scanline < c.image_height) {
        // libjpeg's row type is not const, hence the cast. The samples are packed without padding,
        // and next_scanline moves on by itself with each row written.
        JSAMPROW row = const_cast<uint8_t*>(samples.data()) + c.next_scanline * stride;
        jpeg_write_scanlines(&c, &row, 1);
    }
    // Finishing writes what is still buffered and the end marker, so it has to come before the
    // file is closed.
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    fclose(f);
}

// libjpeg's own decode at eighths / 8 of the size: its luma (gray output) or its default
// output (gray, RGB or CMYK).
GrayPicture DecodeWithLibjpeg(const std::string& path, bool luma, int eighths,
                              const std::function<uint8_t(const uint8_t*)>& gray) {
    FILE* f = fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    jpeg_decompress_struct d;
    jpeg_error_mgr errors;
    d.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    // jpeg_read_header fills in the default output colour space, so the change must follow it, and
    // it must precede jpeg_start_decompress, which fixes the output. For a YCbCr file, gray output
    // is the stored luma without a trip through RGB.
    if (luma) d.out_color_space = JCS_GRAYSCALE;
    // The scaling happens inside libjpeg's inverse transform: eighths = 8 is full size, and 2
    // turns 100 x 60 into 25 x 15.
    d.scale_num = static_cast<unsigned>(eighths);
    d.scale_denom = 8;
    jpeg_start_decompress(&d);
    // The output size is known only after jpeg_start_decompress. The gray vector starts empty and
    // grows pixel by pixel, top row first.
    GrayPicture g{static_cast<int>(d.output_width), static_cast<int>(d.output_height), {}};
    Bytes row(static_cast<size_t>(d.output_width) * d.output_components);
    while (d.output_scanline < d.output_height) {
        JSAMPROW p = row.data();
        jpeg_read_scanlines(&d, &p, 1);
        for (JDIMENSION x = 0; x < d.output_width; ++x)
            g.gray.push_back(gray(row.data() + x * d.output_components));
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    fclose(f);
    return g;
}

// The exact box filter: each new pixel the mean of the source's gray values weighted by the
// area they share with it, rounded halves up.
GrayPicture BoxFiltered(const GrayPicture& s, int width, int height) {
    GrayPicture out{width, height, Bytes(static_cast<size_t>(width) * height)};
    const long long W = s.width, H = s.height;
    // The length two intervals share, or 0 when they lie apart. Both axes are stretched by the
    // other picture's size so that everything stays in whole numbers. From 3 columns to 2, source
    // column 1 covers 2 to 4 and new column 0 covers 0 to 3, so they share 1 of that new column's
    // 3 units.
    auto overlap = [](long long a0, long long a1, long long b0, long long b1) {
        return std::max(0LL, std::min(a1, b1) - std::max(a0, b0));
    };
    for (int Y = 0; Y < height; ++Y)
        for (int X = 0; X < width; ++X) {
            long long sum = 0;
            for (int y = 0; y < s.height; ++y) {
                const long long wy = overlap(y * height, (y + 1) * height, Y * H, (Y + 1) * H);
                // Source rows that do not touch the new row add nothing; skipping them only saves
                // time.
                if (wy == 0) continue;
                for (int x = 0; x < s.width; ++x)
                    sum += wy * overlap(x * width, (x + 1) * width, X * W, (X + 1) * W) *
                           s.gray[static_cast<size_t>(y) * s.width + x];
            }
            // In stretched units a new pixel has the area W x H, which is the sum of its weights.
            // Adding half of it first rounds halves up.
            out.at(X, Y) = static_cast<uint8_t>((sum + W * H / 2) / (W * H));
        }
    return out;
}

// Gentle slopes in x and y, an offset for each component and a small ripple. The sum wraps at 256,
// so larger pictures also contain sharp jumps from light to dark.
Bytes SmoothSamples(int width, int height, int components) {
    Bytes s;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                s.push_back(static_cast<uint8_t>(40 + 3 * x + 2 * y + 37 * c + (x * y) % 23));
    return s;
}

uint8_t LightOf(int p, int q) {
    // Multiplies two light fractions held as 0 to 255, rounded: 128 with 128 gives (16384 + 127) /
    // 255 = 64.
    return static_cast<uint8_t>((p * q + 127) / 255);
}

// Each kind's gray against libjpeg's decode of the same file, through the same formula.
TEST(PictureFormats, JpegGrayIsLibjpegsDecodeThroughTheFormula) {
    struct Case {
        const char* what;
        JpegRecipe recipe;
        GrayAlgorithm formula;
        bool luma; // the reference is libjpeg's gray output
        std::function<uint8_t(const uint8_t*)> gray;
    };
    // The mean is cut off, not rounded: (10 + 11 + 11) / 3 = 10.
    auto average = [](const uint8_t* p) { return static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3); };
    auto same = [](const uint8_t* p) { return *p; };
    // With an Adobe marker the stored bytes are 255 minus the ink, so they already measure light,
    // and each colour's light is dimmed by that of black. YCCK arrives in the same form once
    // libjpeg has turned it into CMYK.
    auto inverted = [](const uint8_t* p) {
        return TypicalGray(LightOf(p[0], p[3]), LightOf(p[1], p[3]), LightOf(p[2], p[3]));
    };
    // Here the bytes are the ink itself, so each is turned into light first, black included. Ink
    // 200 with black 100 gives the lights 55 and 155, and together 33.
    auto plain = [](const uint8_t* p) {
        return TypicalGray(LightOf(255 - p[0], 255 - p[3]), LightOf(255 - p[1], 255 - p[3]),
                           LightOf(255 - p[2], 255 - p[3]));
    };
    const Case cases[] = {
        {"gray", {JpegKind::Gray}, Typical, true, same},
        {"YCbCr, Typical: its luma", {JpegKind::YCbCr}, Typical, true, same},
        {"progressive YCbCr, Typical", {JpegKind::YCbCr, true}, Typical, true, same},
        {"YCbCr, Average: from RGB", {JpegKind::YCbCr}, Average, false, average},
        {"RGB (Adobe transform 0), Average", {JpegKind::Rgb}, Average, false, average},
        {"CMYK with an Adobe marker: inverted", {JpegKind::CmykAdobe}, Typical, false, inverted},
        {"progressive CMYK", {JpegKind::CmykAdobe, true}, Typical, false, inverted},
        {"CMYK without an Adobe marker: plain", {JpegKind::CmykPlain}, Typical, false, plain},
        {"YCCK", {JpegKind::Ycck}, Typical, false, inverted},
    };
    TempDir dir;
    const std::string path = dir.file("p.jpg");
    for (const Case& c : cases) {
        const int w = 37, h = 23;
        WriteJpegAs(path, w, h, SmoothSamples(w, h, ComponentsOf(c.recipe.kind)), c.recipe);
        // The formula is a global setting of the library, so it must be set before the file is
        // read through it. The references do not depend on it, because each lambda names its own
        // formula.
        setGrayAlgorithm(c.formula);
        ExpectDots(path, DecodeWithLibjpeg(path, c.luma, 8, c.gray), c.what);
        // Fitted: 100 x 60 to 23 dots is decoded at 1/4 (1/8 leaves less than twice 23), then
        // box-filtered to 23 x 14.
        WriteJpegAs(path, 100, 60, SmoothSamples(100, 60, ComponentsOf(c.recipe.kind)), c.recipe);
        // The reference takes the same two steps: 2 eighths leave 25 x 15, and the box filter
        // brings that to 23 wide. The height is 60 x 23 / 100 = 13.8, rounded to 14.
        ExpectDots(path, BoxFiltered(DecodeWithLibjpeg(path, c.luma, 2, c.gray), 23, 14),
                   std::string(c.what) + ", fitted", 23);
    }
    // The other tests compute their grays with the Typical formula, so leaving another one set
    // would make those that run later in the same process fail.
    setGrayAlgorithm(Typical);
}

// Stored 24 x 16 in 8 x 8 blocks, dark where kBlocks says; each orientation turns it.
constexpr int kBlocks[2][3] = {{1, 1, 0}, {0, 0, 0}};

TEST(PictureFormats, JpegExifOrientationsTurnThePicture) {
    struct Kind {
        JpegKind kind;
        Bytes dark, light; // stored samples of one pixel
    };
    // The colours are the same ink in both CMYK forms: dark 200, 100, 50, 100 is stored as 55,
    // 155, 205, 155 where the Adobe marker inverts it.
    const Kind kinds[] = {
        {JpegKind::Gray, {30}, {225}},
        {JpegKind::YCbCr, {40, 30, 20}, {230, 220, 210}},
        {JpegKind::CmykAdobe, {55, 155, 205, 155}, {245, 235, 250, 255}}, // 255 - ink
        {JpegKind::CmykPlain, {200, 100, 50, 100}, {10, 20, 5, 0}},
        {JpegKind::Ycck, {55, 155, 205, 155}, {245, 235, 250, 255}},
    };
    TempDir dir;
    const std::string path = dir.file("o.jpg");
    const int w = 24, h = 16;
    for (const Kind& k : kinds)
        for (int orientation = 0; orientation <= 8; ++orientation) {
            Bytes samples;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Dividing by 8 finds the block of the pixel: (17, 3) lies in block row 0,
                    // column 2, which is light.
                    const Bytes& s = kBlocks[y / 8][x / 8] ? k.dark : k.light;
                    samples.insert(samples.end(), s.begin(), s.end());
                }
            // Progressive files alternate with baseline ones, and 3 and 6 use big-endian EXIF, so
            // both byte orders and both file kinds occur among the turns. Orientation 0 writes no
            // block and must print like 1.
            WriteJpegAs(path, w, h, samples,
                        {k.kind, orientation % 2 == 0, orientation, orientation % 3 == 0});
            // Printed (X, Y) shows stored (x, y).
            const bool swaps = orientation >= 5;
            // Orientations 5 to 8 exchange the sides, so 24 x 16 prints as 16 x 24. The lambda
            // runs over printed positions and looks up the stored pixel each of them shows.
            const GrayPicture want = MakeGray(swaps ? h : w, swaps ? w : h, [&](int X, int Y) {
                int x = X, y = Y;
                switch (orientation) {
                case 2:
                    x = w - 1 - X;
                    break;
                case 3:
                    x = w - 1 - X, y = h - 1 - Y;
                    break;
                case 4:
                    y = h - 1 - Y;
                    break;
                case 5:
                    x = Y, y = X;
                    break;
                // A quarter turn clockwise: the printed top left (0, 0) shows stored (0, 15), the
                // bottom left, and the stored top left lands at the printed top right.
                case 6:
                    x = Y, y = h - 1 - X;
                    break;
                case 7:
                    x = w - 1 - Y, y = h - 1 - X;
                    break;
                // A quarter turn the other way: the printed top left shows stored (23, 0), the top
                // right.
                case 8:
                    x = w - 1 - Y, y = X;
                    break;
                default:
                    break;
                }
                return static_cast<uint8_t>(kBlocks[y / 8][x / 8] ? 0 : 255);
            });
            // Only the threshold is used. The wanted picture is pure 0 and 255 while the file
            // holds grays such as 30 and 225, which fall on the right side of 128 but would
            // diffuse into another pattern.
            const Rows rows = RowsOf(path, DitherThreshold, 0);
            EXPECT_EQ(Difference(rows, DotsOf(want, DitherThreshold), want.width), "")
                << "kind " << static_cast<int>(k.kind) << ", orientation " << orientation;
        }
}

// ---- Rows, the 1-bit BMP, sizes
// ------------------------------------------------------------------

uint32_t Le32(const Bytes& b, size_t at) {
    // The top byte is widened to unsigned before the shift; as an int, a value of 128 or more
    // would be shifted into the sign bit.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST(PictureRows, TheBmpHoldsTheRowsDotsBottomUpInTheConverterLayout) {
    TempDir dir;
    const std::string jpeg = dir.file("p.jpg");
    // A progressive JPEG with orientation 6, so the stored 70 x 45 prints as 45 x 70 and the BMP
    // writer is also tried on a turned picture.
    WriteJpegAs(jpeg, 70, 45, SmoothSamples(70, 45, 3), {JpegKind::YCbCr, true, 6});
    const std::string sources[] = {Fixture("rgba16_interlaced.png"), Fixture("bmp8_top_down.bmp"),
                                   Fixture("gray1.png"), jpeg};
    for (const std::string& src : sources)
        for (int method :
             {DitherThreshold, DitherFloydSteinberg, DitherAtkinson, DitherFloydSteinbergRows})
            for (unsigned fit : {0u, 9u}) {
                // The sources are 11 or 45 dots wide as printed, so a fit of 9 shrinks each of
                // them and 0 leaves it as it is.
                const std::string what =
                    src + ", method " + std::to_string(method) + ", fit " + std::to_string(fit);
                const Rows rows = RowsOf(src, method, fit);
                const std::string dst = dir.file("out.bmp");
                ASSERT_EQ(OneBitDllPictureToBmp(src.c_str(), dst.c_str(), method, fit),
                          OneBitDllPictureDone)
                    << what;
                const Bytes bmp = ReadFileBytes(dst);
                // BMP rows are padded to four bytes: 45 dots take (45 + 31) / 32 x 4 = 8 bytes, 11
                // dots take 4.
                const size_t stride = static_cast<size_t>(rows.width + 31) / 32 * 4;
                // 62 is the file header of 14 bytes, the information header of 40 and two palette
                // entries of 4 each.
                ASSERT_EQ(bmp.size(), 62 + stride * rows.height) << what;
                EXPECT_EQ(Le32(bmp, 2), bmp.size()) << what;
                EXPECT_EQ(Le32(bmp, 10), 62u) << what;
                EXPECT_EQ(static_cast<int>(Le32(bmp, 18)), rows.width) << what;
                // A positive height means that the bottom row comes first in the file, which the
                // loop below relies on.
                EXPECT_EQ(static_cast<int>(Le32(bmp, 22)), rows.height) << what;
                EXPECT_EQ(bmp[28], 1) << what;
                EXPECT_EQ(Le32(bmp, 34), stride * rows.height) << what;
                // No colour count is stated, which in a 1-bit BMP means the full two.
                EXPECT_EQ(Le32(bmp, 46), 0u) << what;
                EXPECT_EQ(Bytes(bmp.begin() + 54, bmp.begin() + 62), kDarkFirstPalette) << what;
                std::vector<Bytes> fromBmp;
                // The last stored row is the top of the picture, so walking backwards gives the
                // rows in the order in which TakeRow received them.
                for (int y = rows.height - 1; y >= 0; --y) {
                    // Takes only the bytes that hold dots and leaves out the padding of the
                    // stride.
                    Bytes row(bmp.begin() + 62 + y * stride,
                              bmp.begin() + 62 + y * stride + (rows.width + 7) / 8);
                    // In the file a set bit picks the light palette entry while in the rows it
                    // means black, so the bits are inverted and the spare ones cleared before
                    // comparing.
                    for (uint8_t& b : row)
                        b = static_cast<uint8_t>(~b);
                    if (rows.width % 8 != 0)
                        row.back() &= static_cast<uint8_t>(0xFF00 >> (rows.width % 8));
                    fromBmp.push_back(row);
                }
                EXPECT_EQ(Difference(rows, fromBmp, rows.width), "") << what;
            }
}

TEST(PictureRows, TopRowFirst) {
    // A dark top row over white: the first row handed over is the dark one, whatever the file's
    // row order.
    TempDir dir;
    auto darkTop = [](int, int y) {
        return Bgr{uint8_t(y == 0 ? 0 : 255), uint8_t(y == 0 ? 0 : 255), uint8_t(y == 0 ? 0 : 255)};
    };
    WriteFileBytes(dir.file("up.bmp"), MakeBmp(16, 5, 24, {}, Rows24(16, 5, darkTop)));
    // A negative height marks a BMP whose top row comes first. Its rows are appended below; 16 x 3
    // = 48 bytes is already a multiple of four, so they need no padding.
    Bytes down = MakeBmp(16, -5, 24, {}, {});
    for (int y = 0; y < 5; ++y) // top-down rows: the top row first in the file
        for (int x = 0; x < 16 * 3; ++x)
            down.push_back(y == 0 ? 0 : 255);
    WriteFileBytes(dir.file("down.bmp"), down);
    for (const char* name : {"up.bmp", "down.bmp"}) {
        const Rows rows = RowsOf(dir.file(name), DitherThreshold, 0);
        // Ends the test when rows are missing, since dots[4] is read next.
        ASSERT_EQ(rows.height, 5) << name;
        // A set bit is a black dot, so the dark row is all ones and the white rows are zeros.
        EXPECT_EQ(rows.dots[0], Bytes({0xFF, 0xFF})) << name;
        EXPECT_EQ(rows.dots[4], Bytes({0x00, 0x00})) << name;
    }
}

TEST(PictureRows, FittedSizes) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        unsigned fit;
        int width, height;
    };
    auto png = [](int w, int h) {
        return [w, h](const std::string& p) {
            // One flat gray is enough here, because only the sizes are compared.
            WritePng(p, w, h, 0, 8, Bytes(static_cast<size_t>(w) * h, 128));
        };
    };
    auto jpeg = [](int w, int h, int orientation) {
        return [w, h, orientation](const std::string& p) {
            WriteJpegAs(p, w, h, SmoothSamples(w, h, 3), {JpegKind::YCbCr, false, orientation});
        };
    };
    // The height is scaled like the width, rounded, and at least 1: 100 x 384 / 5000 = 7.68 gives
    // 8. The fit applies to the picture as printed, so a turned 1000 x 2000 counts as 2000 wide
    // and becomes 576 x 288.
    const Case cases[] = {
        {"PNG 1000 x 300 to 576: 172.8 rows", png(1000, 300), 576, 576, 173},
        {"PNG 3000 x 1 to 576: at least a row", png(3000, 1), 576, 576, 1},
        {"PNG as wide as the fit: untouched", png(576, 10), 576, 576, 10},
        {"PNG narrower: untouched", png(100, 10), 576, 100, 10},
        {"PNG, no fit", png(1000, 300), 0, 1000, 300},
        {"PNG 10 x 3 to 4: 1.2 rows", png(10, 3), 4, 4, 1},
        {"JPEG 2000 x 1000 to 576 (at 1/2)", jpeg(2000, 1000, 0), 576, 576, 288},
        {"JPEG 5000 x 100 to 384 (at 1/4)", jpeg(5000, 100, 0), 384, 384, 8},
        {"JPEG 1000 x 2000 turned (6) to 576", jpeg(1000, 2000, 6), 576, 576, 288},
        {"JPEG 300 x 900 turned (8), no fit", jpeg(300, 900, 8), 0, 900, 300},
        {"BMP 577 x 2 to 576",
         [](const std::string& p) {
             WriteFileBytes(p, MakeBmp(577, 2, 24, {}, Bytes(2 * BmpStride(24, 577), 50)));
         },
         576, 576, 2},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file("p");
        c.make(path);
        const Rows rows = RowsOf(path, DitherFloydSteinbergRows, c.fit);
        EXPECT_EQ(rows.width, c.width) << c.what;
        EXPECT_EQ(rows.height, c.height) << c.what;
        // TakeRow checks the announced size only for steadiness; this makes sure that as many rows
        // really came.
        EXPECT_EQ(static_cast<int>(rows.dots.size()), c.height) << c.what;
    }
}

TEST(PictureRows, FittedPngAndBmpAreTheExactBoxFilter) {
    // The RGB picture with alpha and the 24-bit BMP, both 11 x 7 like the other fixtures.
    const PngFixture& png = kPngFixtures[13];
    const BmpFixture& bmp = kBmpFixtures[8];
    const GrayPicture pngGray =
        MakeGray(kFixtureWidth, kFixtureHeight, [&](int x, int y) { return PngGray(png, x, y); });
    const GrayPicture bmpGray =
        MakeGray(kFixtureWidth, kFixtureHeight, [&](int x, int y) { return BmpGray(bmp, x, y); });
    for (unsigned fit : {10u, 7u, 4u, 1u}) {
        // 7 x fit / 11 rounded to nearest, where 5 is half of 11 cut off: the fits 10, 7, 4 and 1
        // give 6, 4, 3 and 1 rows.
        const int height = std::max(1, static_cast<int>((kFixtureHeight * fit + 5) / 11));
        // The filter works on the gray values, after alpha and the gray formula; averaging the
        // colours first could round differently.
        ExpectDots(Fixture(png.name), BoxFiltered(pngGray, fit, height),
                   std::string(png.name) + " to " + std::to_string(fit), fit);
        ExpectDots(Fixture(bmp.name), BoxFiltered(bmpGray, fit, height),
                   std::string(bmp.name) + " to " + std::to_string(fit), fit);
    }
    // Interlaced passes are gathered at the fitted size: the same as the plain picture.
    const PngFixture& interlaced = kPngFixtures[14];
    const GrayPicture gray = MakeGray(kFixtureWidth, kFixtureHeight,
                                      [&](int x, int y) { return PngGray(interlaced, x, y); });
    // 7 x 6 / 11 = 3.8, hence 4 rows.
    ExpectDots(Fixture(interlaced.name), BoxFiltered(gray, 6, 4), "interlaced to 6", 6);
}

// ---- Pixels in memory -------------------------------------------------------------------------

TEST(PixelsRows, GrayRgbAndRgbaRowsWithAStride) {
    const int w = 29, h = 13;
    struct Case {
        int format;
        std::function<uint8_t(const uint8_t*)> gray;
    };
    const Case cases[] = {
        {OneBitDllPixelsGray, [](const uint8_t* p) { return *p; }},
        {OneBitDllPixelsRgb, [](const uint8_t* p) { return TypicalGray(p[0], p[1], p[2]); }},
        {OneBitDllPixelsRgba,
         [](const uint8_t* p) { return GrayOverWhite(p[0], p[1], p[2], p[3]); }},
    };
    for (const Case& c : cases) {
        // The format constants double as the bytes of a pixel, and the tests depend on that: RGB
        // rows are 29 x 3 + 5 = 92 bytes apart.
        const size_t stride = static_cast<size_t>(w) * c.format + 5; // 5 bytes of fill
        // The fill bytes keep the value 0xEE, so a reader that ignored the stride would take them
        // for pixels and the dots would differ.
        Bytes pixels(stride * h, 0xEE);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * c.format; ++x)
                pixels[y * stride + x] = static_cast<uint8_t>(Level(x, y, c.format, 3));
        const GrayPicture want = MakeGray(
            w, h, [&](int x, int y) { return c.gray(&pixels[y * stride + x * c.format]); });
        for (int method : {DitherThreshold, DitherFloydSteinbergRows, DitherAtkinson})
            for (unsigned fit : {0u, 12u}) {
                Rows rows;
                ASSERT_EQ(OneBitDllPixelsRows(pixels.data(), w, h, stride, c.format, method, fit,
                                              TakeRow, &rows),
                          OneBitDllPictureDone);
                EXPECT_TRUE(rows.inOrder && rows.steadySizes);
                // 13 rows at 12 of 29 dots make 5.4, hence 5.
                const GrayPicture printed = fit == 0 ? want : BoxFiltered(want, 12, 5);
                EXPECT_EQ(Difference(rows, DotsOf(printed, method), printed.width), "")
                    << "format " << c.format << ", method " << method << ", fit " << fit;
            }
    }
}

TEST(PixelsRows, ArgumentsRefused) {
    const Bytes pixels(64, 0);
    Rows rows;
    struct Case {
        const char* what;
        const unsigned char* pixels;
        int width, height;
        size_t stride;
        int format, method;
        OneBitDllRowsFunction rows;
    };
    // Each case spoils a single argument of an otherwise valid call, so the refusal has one cause.
    // Format 3 needs 4 x 3 = 12 bytes a row and gets 11, while format 2 gets the 8 bytes it would
    // need.
    const Case cases[] = {
        {"null pixels", nullptr, 4, 4, 4, 1, 0, TakeRow},
        {"null function", pixels.data(), 4, 4, 4, 1, 0, nullptr},
        {"width 0", pixels.data(), 0, 4, 4, 1, 0, TakeRow},
        {"height 0", pixels.data(), 4, 0, 4, 1, 0, TakeRow},
        {"stride below the width", pixels.data(), 4, 4, 11, 3, 0, TakeRow},
        {"format 2", pixels.data(), 4, 4, 8, 2, 0, TakeRow},
        {"method 4", pixels.data(), 4, 4, 4, 1, 4, TakeRow},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OneBitDllPixelsRows(c.pixels, c.width, c.height, c.stride, c.format, c.method, 0,
                                      c.rows, &rows),
                  OneBitDllPictureBadArgument)
            << c.what;
    // A refusal must come before the first row, so nothing may have been collected from any of the
    // calls.
    EXPECT_TRUE(rows.dots.empty());
}

// ---- Refusals and their words -------------------------------------------------------------------

std::string MessageOf(int result) {
    char text[128];
    OneBitDllPictureMessage(result, text, sizeof text);
    return text;
}

// Ignores its arguments, which is why the test below can pass a null context with it.
int StopAtOnce(void*, const unsigned char*, int, int, int) {
    return 0;
}

TEST(PictureRefusals, EachCauseIsNamed) {
    TempDir dir;
    WriteJpegAs(dir.file("whole.jpg"), 64, 64, SmoothSamples(64, 64, 3), {});
    const Bytes jpeg = ReadFileBytes(dir.file("whole.jpg"));
    const Bytes png = ReadFileBytes(Fixture("rgb8.png"));
    const Bytes bmp = ReadFileBytes(Fixture("bmp24.bmp"));
    struct Case {
        const char* what;
        // An empty function means that the file is not created, unlike one returning no bytes,
        // which creates an empty file.
        std::function<Bytes()> bytes; // null: no file
        int result;
        const char* message;
    };
    auto cut = [](const Bytes& b, size_t keep) { return Bytes(b.begin(), b.begin() + keep); };
    // Works on a copy of the 24-bit fixture and overwrites four bytes, low byte first as in BMP
    // headers. Offset 30 is the compression, where 1 means run lengths, and offset 22 is the
    // height.
    auto withBmpField = [&bmp](size_t at, uint32_t v) {
        Bytes b = bmp;
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return b;
    };
    const Case cases[] = {
        {"no file", nullptr, OneBitDllPictureCannotRead, "cannot be read"},
        {"a text", [] { return TextBytes("not a picture at all"); }, OneBitDllPictureNotAPicture,
         "not a picture (not JPEG, PNG or BMP)"},
        {"an empty file", [] { return Bytes(); }, OneBitDllPictureNotAPicture,
         "not a picture (not JPEG, PNG or BMP)"},
        {"JPEG cut inside its scan", [&] { return cut(jpeg, jpeg.size() * 2 / 3); },
         OneBitDllPictureCutShort, "cut short"},
        {"JPEG with stray bytes between segments",
         [&] {
             Bytes b = jpeg;
             // The segment length at bytes 4 and 5 counts itself but not the marker, so APP0 ends
             // after the 2 bytes of the start marker, its own 2-byte marker and that length.
             const size_t afterApp0 = 4 + (b[4] << 8 | b[5]);
             b.insert(b.begin() + afterApp0, {0x12, 0x34, 0x56});
             return b;
         },
         OneBitDllPictureCorrupt, "corrupt"},
        {"PNG cut inside its data", [&] { return cut(png, png.size() - 40); },
         OneBitDllPictureCutShort, "cut short"},
        {"PNG whose data fails its check value",
         [&] {
             Bytes b = png;
             b[b.size() - 12 - 5] ^= 0x55; // inside IDAT's CRC
             return b;
         },
         OneBitDllPictureCorrupt, "corrupt"},
        {"BMP whose rows end early", [&] { return cut(bmp, bmp.size() - 50); },
         OneBitDllPictureCutShort, "cut short"},
        {"run-length BMP", [&] { return withBmpField(30, 1); }, OneBitDllPictureUnsupported,
         "a kind of picture not read"},
        {"BMP of 11 x 6000000", [&] { return withBmpField(22, 6000000); }, OneBitDllPictureTooLarge,
         "more than 64,000,000 pixels"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file("case");
        // The cases share one path, so the file of the case before has to go, or "no file" would
        // find it.
        remove(path.c_str());
        if (c.bytes) WriteFileBytes(path, c.bytes());
        Rows rows;
        EXPECT_EQ(OneBitDllPictureRows(path.c_str(), DitherFloydSteinbergRows, 0, TakeRow, &rows),
                  c.result)
            << c.what;
        // The BMP output must report the same cause as the rows. The fit of 40 also sends the
        // 64-wide JPEGs through the shrinking path.
        EXPECT_EQ(OneBitDllPictureToBmp(path.c_str(), dir.file("out.bmp").c_str(), 0, 40), c.result)
            << c.what;
        EXPECT_EQ(MessageOf(c.result), c.message) << c.what;
    }
    // Above a lowered pixel limit, each decoder refuses from the header.
    OneBitDllsetMaxImagePixels(76);
    // The fixtures have 11 x 7 = 77 pixels, one more than the limit of 76 in force here, so the
    // exact border is tested; the JPEG has 4096.
    for (const std::string& small :
         {Fixture("rgb8.png"), Fixture("bmp8_top_down.bmp"), dir.file("whole.jpg")}) {
        Rows none;
        EXPECT_EQ(OneBitDllPictureRows(small.c_str(), 0, 0, TakeRow, &none),
                  OneBitDllPictureTooLarge)
            << small;
        EXPECT_TRUE(none.dots.empty()) << small;
    }
    // The message quotes the limit in force, so it has to be asked for before the limit is lifted
    // again.
    EXPECT_EQ(MessageOf(OneBitDllPictureTooLarge), "more than 76 pixels");
    // The calls below read a picture of 77 pixels and expect other results, so the limit of 76
    // must not stay set; it would also outlast this test.
    OneBitDllsetMaxImagePixels(0);
    // The directory itself, and arguments.
    Rows rows;
    EXPECT_EQ(OneBitDllPictureRows(dir.path().c_str(), 0, 0, TakeRow, &rows),
              OneBitDllPictureCannotRead);
    EXPECT_EQ(OneBitDllPictureRows(nullptr, 0, 0, TakeRow, &rows), OneBitDllPictureBadArgument);
    const std::string good = Fixture("rgb8.png");
    EXPECT_EQ(OneBitDllPictureRows(good.c_str(), 5, 0, TakeRow, &rows),
              OneBitDllPictureBadArgument);
    EXPECT_EQ(OneBitDllPictureRows(good.c_str(), 0, 0, nullptr, &rows),
              OneBitDllPictureBadArgument);
    EXPECT_EQ(OneBitDllPictureToBmp(good.c_str(), nullptr, 0, 0), OneBitDllPictureBadArgument);
    EXPECT_EQ(MessageOf(OneBitDllPictureBadArgument), "bad argument");
    // The picture is good and the limit is lifted, so the only reason to end is the row function's
    // 0.
    EXPECT_EQ(OneBitDllPictureRows(good.c_str(), 0, 0, StopAtOnce, nullptr),
              OneBitDllPictureStopped);
    EXPECT_EQ(MessageOf(OneBitDllPictureStopped), "stopped");
    // The source can be read and only the target's folder is missing, which separates a failed
    // write from a failed read.
    EXPECT_EQ(OneBitDllPictureToBmp(good.c_str(), dir.file("no/such/folder.bmp").c_str(), 0, 0),
              OneBitDllPictureCannotWrite);
    EXPECT_EQ(MessageOf(OneBitDllPictureCannotWrite), "cannot write the 1-bit BMP");
    EXPECT_EQ(MessageOf(OneBitDllPictureNoMemory), "out of memory");
    EXPECT_EQ(MessageOf(7), "unknown result");
    // The same Rows went into several of the refused calls above, and none of them may have
    // delivered a row.
    EXPECT_TRUE(rows.dots.empty());
}

TEST(PictureRefusals, MessagesFitTheBuffer) {
    char text[5];
    // The result is the full length of the message without its end mark, 7 for "corrupt", even
    // though only four characters and the end mark fit into the five bytes.
    EXPECT_EQ(OneBitDllPictureMessage(OneBitDllPictureCorrupt, text, sizeof text), 7);
    EXPECT_STREQ(text, "corr");
    // A null buffer of size 0 is allowed and still gives the length, so a caller can ask for it
    // first and then provide the room.
    EXPECT_EQ(OneBitDllPictureMessage(OneBitDllPictureCutShort, nullptr, 0), 9);
}

} // namespace
