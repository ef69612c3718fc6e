// JPEG and PNG to bottom-up BMP: the exact header and rows, the colour spaces and PNG colour
// types, and corrupt or missing files returning failure instead of ending the process.
#include "conversion_settings.h"
#include "image_fixtures.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>
#include <png.h>

namespace {

// Bytes promote to int before a shift; the top byte goes through uint32_t first, as 0x80 << 24
// would not fit a signed int. Nothing checks at + 3 against the size, so the buffer must be long
// enough.
uint32_t Le32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t Le16(const Bytes& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// Gives interleaved red, green, blue, top row first. For 3 x 2, pixel (2, 1) is 90, 140, 104. In
// larger pictures the casts wrap modulo 256: at x = 7 red is 290, stored as 34.
Bytes RgbSamples(int width, int height) {
    Bytes s;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            s.insert(s.end(), {uint8_t(40 * x + 10), uint8_t(200 - 60 * y), uint8_t(90 + 7 * x)});
    return s;
}

// The BMP rows that a decode of width x height samples of n components must give.
Bytes ExpectedJpegRows(const Bytes& decoded, int width, int height, int components) {
    // Rounds the row up to a multiple of 4 bytes, as BMP requires: 3 pixels of 3 components are 9
    // bytes, padded to 12; 5 gray pixels are 5 bytes, padded to 8.
    const int stride = width * components, padded = (stride + 3) / 4 * 4;
    Bytes rows;
    // Samples run from the top row down, a BMP with positive height from the bottom row up, so the
    // last row is copied first.
    for (int y = height - 1; y >= 0; --y) {
        Bytes row(padded, 0);
        for (int j = 0; j < stride; ++j)
            row[j] = decoded[y * stride + j];
        // Red and blue change places for colour; one-component rows stay as decoded. The loop ends
        // at stride, so the padding keeps its zeros.
        if (components == 3)
            for (int j = 0; j < stride; j += 3)
                std::swap(row[j], row[j + 2]);
        rows.insert(rows.end(), row.begin(), row.end());
    }
    return rows;
}

TEST(JpegToBmp, ColourJpegHeaderAndReversedRows) {
    TempDir dir;
    WriteJpeg(dir.file("a.jpg"), 3, 2, 3, RgbSamples(3, 2));
    ASSERT_EQ(switch_jpeg_picture(dir.file("a.jpg").c_str(), dir.file("a.bmp").c_str()), 0);
    Bytes bmp = ReadFileBytes(dir.file("a.bmp"));
    int w, h, n;
    Bytes decoded;
    // JPEG is lossy, so the expected pixels come from decoding the written file, not from
    // RgbSamples.
    ASSERT_TRUE(DecodeJpeg(dir.file("a.jpg"), w, h, n, decoded));
    // 14 + 40 header bytes and two rows of 12. It is an ASSERT because the reads below index the
    // buffer without checks.
    ASSERT_EQ(bmp.size(), 54u + 12 * 2);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Le32(bmp, 2), 54u + 12 * 2); // bfSize
    EXPECT_EQ(Le32(bmp, 6), 0u);
    EXPECT_EQ(Le32(bmp, 10), 54u);
    EXPECT_EQ(Le32(bmp, 14), 40u);
    EXPECT_EQ(Le32(bmp, 18), 3u);
    EXPECT_EQ(Le32(bmp, 22), 2u);
    EXPECT_EQ(Le16(bmp, 26), 1u);
    EXPECT_EQ(Le16(bmp, 28), 24u);
    EXPECT_EQ(Le32(bmp, 30), 0u);
    EXPECT_EQ(Le32(bmp, 34), 0u); // biSizeImage
    EXPECT_EQ(Le32(bmp, 46), 0u); // no colour table
    EXPECT_EQ(Le32(bmp, 50), 0u);
    // 9 pixel bytes in blue, green, red order and 3 zero bytes; the bottom row first.
    EXPECT_EQ(Hex(Bytes(bmp.begin() + 54, bmp.end())), Hex(ExpectedJpegRows(decoded, 3, 2, 3)));
}

// BMP stores pixels per metre, so unit 2 (dots per centimetre) is multiplied by 100: 118 becomes
// 11800. Dots per inch (unit 1) and a bare aspect ratio (unit 0) leave both fields 0. The 10 and
// 20 case would show x and y exchanged.
TEST(JpegToBmp, DensityOnlyInDotsPerCentimetre) {
    struct Case {
        int unit, x, y;
        uint32_t xPels, yPels;
    };
    const Case cases[] = {
        {2, 118, 118, 11800, 11800}, {2, 10, 20, 1000, 2000}, {1, 300, 300, 0, 0}, {0, 1, 1, 0, 0}};
    for (const Case& c : cases) {
        TempDir dir;
        WriteJpeg(dir.file("d.jpg"), 8, 8, 3, RgbSamples(8, 8), c.unit, c.x, c.y);
        ASSERT_EQ(switch_jpeg_picture(dir.file("d.jpg").c_str(), dir.file("d.bmp").c_str()), 0);
        Bytes bmp = ReadFileBytes(dir.file("d.bmp"));
        EXPECT_EQ(Le32(bmp, 38), c.xPels) << "unit " << c.unit;
        EXPECT_EQ(Le32(bmp, 42), c.yPels) << "unit " << c.unit;
    }
}

TEST(JpegToBmp, GrayscaleJpegBecomesAnEightBitBmpWithAGrayTable) {
    TempDir dir;
    const int width = 5, height = 3;
    Bytes samples;
    // The two left columns are dark and the three right ones light, far enough apart for JPEG loss
    // not to carry a pixel across the threshold used at the end.
    for (int i = 0; i < width * height; ++i)
        samples.push_back(i % width < 2 ? 20 : 230);
    WriteJpeg(dir.file("g.jpg"), width, height, 1, samples);
    ASSERT_EQ(switch_jpeg_picture(dir.file("g.jpg").c_str(), dir.file("g.bmp").c_str()), 0);
    Bytes bmp = ReadFileBytes(dir.file("g.bmp"));
    int w, h, n;
    Bytes decoded;
    ASSERT_TRUE(DecodeJpeg(dir.file("g.jpg"), w, h, n, decoded));
    ASSERT_EQ(n, 1);
    EXPECT_EQ(Le16(bmp, 28), 8u);
    // 54 header bytes plus 256 table entries of 4 bytes: 54 + 1024 = 1078.
    EXPECT_EQ(Le32(bmp, 10), 1078u);
    EXPECT_EQ(Le32(bmp, 46), 256u);
    EXPECT_EQ(Le32(bmp, 2), 1078u + 8 * 3);
    ASSERT_EQ(bmp.size(), 1078u + 8 * 3);
    // Entry i must be the gray i itself, so that an index in the rows equals the decoded sample.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(Bytes(bmp.begin() + 54 + 4 * i, bmp.begin() + 58 + 4 * i),
                  (Bytes{uint8_t(i), uint8_t(i), uint8_t(i), 0}))
            << "gray table entry " << i;
    EXPECT_EQ(Hex(Bytes(bmp.begin() + 1078, bmp.end())),
              Hex(ExpectedJpegRows(decoded, width, height, 1)));
    // The binarising step reads it as written: dark left, light right.
    ASSERT_EQ(OneBitBmpConvert(dir.file("g.bmp").c_str(), dir.file("g1.bmp").c_str()), 1);
    Bytes oneBit = ReadFileBytes(dir.file("g1.bmp"));
    // Pixels start at 62: 54 header bytes and two palette entries. Columns 2 to 4 are white,
    // giving 00111000 = 0x38, and three zero bytes fill the row to 4.
    EXPECT_EQ(Hex(Bytes(oneBit.begin() + 62, oneBit.end())), "38 00 00 00 38 00 00 00 38 00 00 00");
}

// Calls write_bmp_header directly, which needs a decompressor that has already started. Both
// messages are expected, so a failed file header must not stop the attempt at the info header.
TEST(JpegToBmp, HeaderWriteFailuresAreReportedAndWritingGoesOn) {
    TempDir dir;
    WriteJpeg(dir.file("a.jpg"), 4, 4, 3, RgbSamples(4, 4));
    FILE* in = fopen(dir.file("a.jpg").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    jpeg_decompress_struct d;
    jpeg_error_mgr errors;
    // libjpeg needs the error manager in place before jpeg_create_decompress, since creation
    // itself can report errors through it.
    d.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, in);
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    // The empty file has to exist first, because opening with "rb" does not create one.
    WriteFileBytes(dir.file("ro.bmp"), {});
    FILE* readOnly = fopen(dir.file("ro.bmp").c_str(), "rb"); // every write fails
    testing::internal::CaptureStdout();
    write_bmp_header(&d, readOnly);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "write bmpfileheader error\nwrite bmpinfoheader error\n");
    fclose(readOnly);
    // No scanlines were read, and jpeg_finish_decompress treats that as an error; aborting drops
    // the unfinished decode. The input stream stays open until the decompressor is destroyed.
    jpeg_abort_decompress(&d);
    jpeg_destroy_decompress(&d);
    fclose(in);
}

// A JPEG with four components fits neither the gray nor the 24-bit layout, so the conversion must
// return -1.
TEST(JpegToBmp, CmykJpegIsRefused) {
    TempDir dir;
    Bytes cmyk(4 * 4 * 2, 0x40);
    WriteJpeg(dir.file("c.jpg"), 4, 2, 4, cmyk);
    EXPECT_EQ(switch_jpeg_picture(dir.file("c.jpg").c_str(), dir.file("c.bmp").c_str()), -1);
}

// libjpeg's default error handler ends the process. Each case therefore also checks that the
// converter gets control back: otherwise the later assertions would not run.
TEST(JpegToBmp, CorruptOrMissingFilesReturnFailureAndTheProcessGoesOn) {
    TempDir dir;
    WriteJpeg(dir.file("ok.jpg"), 16, 16, 3, RgbSamples(16, 16));
    Bytes good = ReadFileBytes(dir.file("ok.jpg"));
    Bytes badHeader = good;
    // Bytes 0 to 3 survive, so the file still opens with a JPEG start marker and the failure comes
    // from parsing what follows.
    for (size_t i = 4; i < 40 && i < badHeader.size(); ++i)
        badHeader[i] = 0x00;
    WriteFileBytes(dir.file("bad.jpg"), badHeader);
    WriteFileBytes(dir.file("junk.jpg"), {0xFF, 0xD8, 0xFF, 0x00, 0x12, 0x34, 0xFF, 0xD9});
    const std::string out = dir.file("out.bmp");
    for (const char* name : {"bad.jpg", "junk.jpg"}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(switch_jpeg_picture(dir.file(name).c_str(), out.c_str()), -1) << name;
        // Asks just for some text, since the wording belongs to libjpeg; the messages for files
        // that cannot be opened are compared exactly below.
        EXPECT_FALSE(testing::internal::GetCapturedStderr().empty()) << "libjpeg's message";
    }
    struct Case {
        std::string src, dst, message;
    };
    const Case cases[] = {
        {dir.file("missing.jpg"), out, "can't open " + dir.file("missing.jpg") + "\n"},
        {dir.file("ok.jpg"), dir.file("no/dir.bmp"), "can't open " + dir.file("no/dir.bmp") + "\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(switch_jpeg_picture(c.src.c_str(), c.dst.c_str()), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    }
}

// PNG rows written for a colour type, decoded through the 24-bit BMP.
struct PngCase {
    const char* what;
    int colorType, bitDepth, width, height;
    // The palette holds red, green, blue triples and transparency one alpha byte per palette
    // entry; both are empty where a case has none.
    Bytes rows, palette, transparency;
    Bytes bmpRows; // expected, bottom row first
};

TEST(PngToBmp, ColourTypesGiveBlueGreenRedRowsBottomFirst) {
    // All 30 bytes differ, so a misplaced byte shows. Five pixels take 15 bytes and one of
    // padding.
    const Bytes rgbRows = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, // top row
                           21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35};
    const Bytes rgbBmp = {23, 22, 21, 26, 25, 24, 29, 28, 27, 32, 31, 30, 35, 34, 33, 0,
                          3,  2,  1,  6,  5,  4,  9,  8,  7,  12, 11, 10, 15, 14, 13, 0};
    // In the 16-bit case the first sample 0x1299 must become 0x12. Scaling with rounding would
    // give 0x13 (4761 / 257 is about 18.5), so the case tells cutting off the low byte from
    // rounding.
    const PngCase cases[] = {
        {"truecolour, width 5: 16-byte rows", PNG_COLOR_TYPE_RGB, 8, 5, 2, rgbRows, {}, {}, rgbBmp},
        {"RGBA: a fully transparent pixel keeps its stored colour",
         PNG_COLOR_TYPE_RGB_ALPHA,
         8,
         2,
         1,
         {10, 20, 30, 0, 40, 50, 60, 255},
         {},
         {},
         {30, 20, 10, 60, 50, 40, 0, 0}},
        {"palette: like truecolour",
         PNG_COLOR_TYPE_PALETTE,
         8,
         2,
         1,
         {1, 0},
         {10, 20, 30, 40, 50, 60},
         {},
         {60, 50, 40, 30, 20, 10, 0, 0}},
        {"palette with transparency: the 4-byte path",
         PNG_COLOR_TYPE_PALETTE,
         8,
         2,
         1,
         {1, 0},
         {10, 20, 30, 40, 50, 60},
         {0, 128},
         {60, 50, 40, 30, 20, 10, 0, 0}},
        {"gray with alpha: gray in all three",
         PNG_COLOR_TYPE_GRAY_ALPHA,
         8,
         2,
         1,
         {77, 255, 200, 0},
         {},
         {},
         {77, 77, 77, 200, 200, 200, 0, 0}},
        {"16-bit truecolour: the high byte of each sample",
         PNG_COLOR_TYPE_RGB,
         16,
         1,
         1,
         {0x12, 0x99, 0x34, 0x99, 0x56, 0x99},
         {},
         {},
         {0x56, 0x34, 0x12, 0}},
        {"16-bit RGBA",
         PNG_COLOR_TYPE_RGB_ALPHA,
         16,
         1,
         1,
         {0x12, 0, 0x34, 0, 0x56, 0, 0xFF, 0xFF},
         {},
         {},
         {0x56, 0x34, 0x12, 0}},
    };
    for (const PngCase& c : cases) {
        TempDir dir;
        WritePng(dir.file("p.png"), c.width, c.height, c.colorType, c.bitDepth, c.rows, c.palette,
                 c.transparency);
        std::string src = dir.file("p.png"), dst = dir.file("p.bmp");
        ASSERT_EQ(switch_png_picture(src.data(), dst.data()), 0) << c.what;
        Bytes bmp = ReadFileBytes(dst);
        ASSERT_GE(bmp.size(), 54u) << c.what;
        // 3 bytes per pixel rounded up to 4: width 5 gives 16, width 2 gives 8, width 1 gives 4.
        const uint32_t stride = (3 * c.width + 3) / 4 * 4;
        EXPECT_EQ(Le32(bmp, 2), 54 + stride * c.height) << c.what;
        EXPECT_EQ(Le32(bmp, 10), 54u);
        EXPECT_EQ(Le32(bmp, 14), 40u);
        EXPECT_EQ(Le32(bmp, 18), uint32_t(c.width));
        EXPECT_EQ(Le32(bmp, 22), uint32_t(c.height));
        EXPECT_EQ(Le16(bmp, 26), 1u);
        EXPECT_EQ(Le16(bmp, 28), 24u);
        // Bytes 30 to 53 are compression, image size, both densities and both colour counts, all
        // zero here.
        EXPECT_EQ(Bytes(bmp.begin() + 30, bmp.begin() + 54), Bytes(24, 0)) << c.what;
        EXPECT_EQ(Hex(Bytes(bmp.begin() + 54, bmp.end())), Hex(c.bmpRows)) << c.what;
    }
}

TEST(PngToBmp, RefusedAndBrokenFiles) {
    TempDir dir;
    // Plain gray is refused, although gray with alpha is converted in the test above.
    WritePng(dir.file("gray.png"), 2, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 255});
    WritePng(dir.file("ok.png"), 2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 4, 5, 6});
    Bytes broken = ReadFileBytes(dir.file("ok.png"));
    // Offset 20 is the first byte of the height: 8 signature bytes, 4 of length, 4 of chunk type
    // and 4 of width come before it.
    broken[20] ^= 0xFF; // inside IHDR: its CRC no longer matches
    WriteFileBytes(dir.file("broken.png"), broken);
    Bytes cut = ReadFileBytes(dir.file("ok.png"));
    // Signature and IHDR take 33 bytes, so the header is intact and the file ends 7 bytes into the
    // next chunk.
    cut.resize(40);
    WriteFileBytes(dir.file("cut.png"), cut);
    for (const char* name : {"gray.png", "broken.png", "cut.png", "missing.png"}) {
        std::string src = dir.file(name), dst = dir.file(std::string(name) + ".bmp");
        testing::internal::CaptureStderr();
        EXPECT_EQ(switch_png_picture(src.data(), dst.data()), -1) << name;
        testing::internal::GetCapturedStderr();
        // A refused source must not leave a file behind, so the destination may be created only
        // once the PNG has been read.
        EXPECT_FALSE(FileExists(dst)) << name;
    }
    // Starts with wrong values in every field, so the checks show what read_png writes even when
    // it refuses: data is reset to null, while width and colour type are already filled in.
    pNgdata img{9, 9, reinterpret_cast<unsigned char*>(1), 9};
    std::string gray = dir.file("gray.png");
    EXPECT_EQ(read_png(gray.data(), &img), -1);
    EXPECT_EQ(img.data, nullptr);
    EXPECT_EQ(img.width, 2u);
    EXPECT_EQ(img.colorType, uint32_t(PNG_COLOR_TYPE_GRAY));

    std::string ok = dir.file("ok.png"), noDir = dir.file("no/dir.bmp");
    testing::internal::CaptureStdout();
    // The source is good, so the failure comes from the output path, whose directory does not
    // exist. This message goes to standard output, not to standard error as in the JPEG converter.
    EXPECT_EQ(switch_png_picture(ok.data(), noDir.data()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "open bmp file false!\r\n");
}

} // namespace
