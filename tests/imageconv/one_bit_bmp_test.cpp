// BMP to 1-bit BMP: gray formulas, Otsu's threshold, every decoded depth, the written file
// field by field, refusals and messages.
#include "conversion_settings.h"
#include "image_fixtures.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Lowest byte first: the bytes 11 12 13 14 (hex) read as 0x14131211. The cast keeps the top byte
// out of signed overflow. The caller must make sure that at + 3 is inside the buffer.
uint32_t Le32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t Le16(const Bytes& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// The converter's return value, 1 for done and 0 for refused, with the bytes found at the
// destination afterwards.
struct Conversion {
    int result;
    Bytes output;
};

// Runs one conversion through files and reads the output back before the local directory goes out
// of scope. Gray algorithm, threshold and the use of Otsu are global settings, so the result
// depends on what was set or converted earlier in the same process.
Conversion ConvertBmp(const Bytes& source) {
    TempDir dir;
    WriteFileBytes(dir.file("in.bmp"), source);
    int result = OneBitBmpConvert(dir.file("in.bmp").c_str(), dir.file("out.bmp").c_str());
    return {result, ReadFileBytes(dir.file("out.bmp"))};
}

// A 1-bit file has its pixels at 62: 14 + 40 header bytes and two 4-byte palette entries. Anything
// shorter gives an empty result, which then fails the comparison instead of forming iterators past
// the end.
Bytes PixelRows(const Bytes& oneBit) {
    return oneBit.size() < 62 ? Bytes() : Bytes(oneBit.begin() + 62, oneBit.end());
}

// Two pixels side by side, as a 24-bit file of width 2 and height 1.
Bytes TwoPixels(Bgr left, Bgr right) {
    return MakeBmp(2, 1, 24, {}, Rows24(2, 1, [&](int x, int) { return x == 0 ? left : right; }));
}

// A 24-bit file whose left half has one colour and right half another.
Bytes Halves(int width, int height, Bgr left, Bgr right) {
    // With width 16 each colour fills exactly one output byte, which makes the expected rows easy
    // to read: black then white is 00 FF and two padding bytes.
    return MakeBmp(width, height, 24, {},
                   Rows24(width, height, [&](int x, int) { return x < width / 2 ? left : right; }));
}

TEST(GrayFormulas, ExactArithmeticWithTruncation) {
    struct Case {
        GrayAlgorithm algorithm;
        // Blue, green, red, the order of a BMP pixel and of RGB2Gray's arguments. So {0, 0, 255}
        // is pure red, and Typical gives 0.299 * 255 = 76.245, cut to 76.
        uint8_t b, g, r;
        uint8_t gray;
    };
    const Case cases[] = {
        {Typical, 0, 0, 255, 76},      // worked examples: 76.245, 149.685 (not 150), 29.07
        {Typical, 0, 255, 0, 149},     //
        {Typical, 255, 0, 0, 29},      //
        {Typical, 1, 1, 1, 0},         // the weights add up to slightly less than 1
        {Typical, 255, 255, 255, 255}, //
        {InPhotoShop, 0, 0, 255, 146}, // worked examples
        {InPhotoShop, 0, 255, 0, 206}, //
        {InPhotoShop, 255, 0, 0, 78},  //
        {InPhotoShop, 10, 20, 30, 23}, // gamma 2.2 weights, truncated
        {Average, 0, 0, 255, 85},      // (R + G + B) / 3, integer division
        {Average, 10, 20, 31, 20},     //
        {Max, 10, 30, 20, 30},         //
        {MaxMin, 10, 30, 21, 20},      // (30 + 10) / 2
        {MaxMin, 10, 31, 21, 20},      // (31 + 10) / 2 truncates
        {Min, 10, 30, 20, 10},         //
        {static_cast<GrayAlgorithm>(7), 40, 30, 20, 20},  // any other value selects Min
        {static_cast<GrayAlgorithm>(-1), 40, 30, 20, 20}, //
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& c = cases[i];
        // No case expects 0xAA, so a call that leaves the output unwritten fails.
        unsigned char gray = 0xAA;
        RGB2Gray(&gray, c.b, c.g, c.r, c.algorithm);
        EXPECT_EQ(gray, c.gray) << "case " << i;
    }
}

// The formulas as stated, multiplying per pixel, against the library's gray values.
TEST(GrayFormulas, EveryColourMatchesTheStatedArithmetic) {
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                // The order of the additions is part of the expectation. Floating-point sums
                // round, and close to a whole number another order can move the truncated result
                // by one.
                double redGreen = 0.299 * r + 0.587 * g;
                int expected = static_cast<int>(redGreen + 0.114 * b);
                unsigned char gray;
                RGB2GrayTypical(&gray, uint8_t(b), uint8_t(g), uint8_t(r));
                // ASSERT stops at the first mismatch; this loop covers 16,777,216 colours and
                // could otherwise print a failure for each.
                ASSERT_EQ(gray, expected) << "Typical " << r << " " << g << " " << b;
            }
    // A coarser grid, as each colour needs several pow calls: 86 x 52 x 256 = 1,144,832 colours.
    // Steps of 3 and 5 both land on 255, so the extremes are included.
    for (int r = 0; r < 256; r += 3)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; b += 1) {
                double redGreen = 0.2973 * std::pow(r, 2.2) + 0.6274 * std::pow(g, 2.2);
                double sum = redGreen + 0.0753 * std::pow(b, 2.2);
                // The exponent is 1 / 2.2, which undoes the gamma applied to the three components.
                // Pure red gives about 146.9, cut to 146.
                int expected = static_cast<int>(std::pow(sum, 0.45454545454545453));
                unsigned char gray;
                RGB2GrayInPhotoShop(&gray, uint8_t(b), uint8_t(g), uint8_t(r));
                ASSERT_EQ(gray, expected) << "InPhotoShop " << r << " " << g << " " << b;
            }
}

TEST(Otsu, ThresholdTiesAndEmptyClasses) {
    struct Case {
        const char* what;
        Bytes pixels;
        int expected;
    };
    // For 50 and 200 every t from 50 to 199 makes the same split, and the lowest is returned; a
    // pixel equal to t counts with the darker class. For the three levels, comparing class sizes
    // times squared distance of the means, t = 0 gives 1 * 5 * 124^2 = 76,880 and t = 10 gives 3 *
    // 3 * 193.3^2, about 336,400, so 10 wins.
    const Case cases[] = {
        {"single level: every split leaves a class empty", Bytes(8, 77), 0},
        {"two levels: ties keep the lowest t", {50, 50, 200, 200}, 50},
        {"two high levels", {180, 250, 180, 250}, 180},
        {"three levels, the big gap wins", {0, 10, 10, 200, 200, 200}, 10},
    };
    for (const Case& c : cases) {
        Bytes data = c.pixels;
        EXPECT_EQ(
            otsu(static_cast<int>(data.size()), 1, static_cast<int>(data.size()), data.data()),
            c.expected)
            << c.what;
    }
    // Row step: the bytes between rows are not counted.
    Bytes strided = {50, 200, 0, 0, 0, 50, 200, 0, 0, 0};
    EXPECT_EQ(otsu(2, 2, 5, strided.data()), 50);
}

// The three conversions must run in this order, since each starts from the threshold the one
// before left in gThreshHold. The first needs 140 on entry, which this test does not set itself.
// Average leaves equal components unchanged, so the levels given are the gray values.
TEST(OneBitBmpConvert, OtsuRaisesTheThresholdForGoodButNeverLowersIt) {
    setGrayAlgorithm(Average);
    // Otsu gives 50 here: the threshold stays 140.
    Conversion low = ConvertBmp(Halves(16, 1, {50, 50, 50}, {200, 200, 200}));
    ASSERT_EQ(low.result, 1);
    EXPECT_EQ(gThreshHold, 140);
    EXPECT_EQ(PixelRows(low.output), (Bytes{0x00, 0xFF, 0x00, 0x00}));
    // Otsu gives 180: it becomes the threshold, and 180 itself is white.
    Conversion high = ConvertBmp(Halves(16, 1, {180, 180, 180}, {250, 250, 250}));
    ASSERT_EQ(high.result, 1);
    EXPECT_EQ(gThreshHold, 180);
    EXPECT_EQ(PixelRows(high.output), (Bytes{0xFF, 0xFF, 0x00, 0x00}));
    // The next conversion starts from 180: 170 is now black.
    Conversion next = ConvertBmp(Halves(16, 1, {170, 170, 170}, {250, 250, 250}));
    EXPECT_EQ(gThreshHold, 180);
    EXPECT_EQ(PixelRows(next.output), (Bytes{0x00, 0xFF, 0x00, 0x00}));
}

// A picture whose gray form is more than 16 MB is not held: its rows are read once for Otsu's
// histogram and once more for packing. The result is the one of the held picture: 4096 equal
// rows make the same histogram proportions as one row, exactly (a power of two), so Otsu's
// threshold of one row is the expectation.
TEST(OneBitBmpConvert, PictureTooLargeToHoldGivesTheSameRows) {
    // 4200 x 4096 is 17,203,200 gray bytes, just over 16 MB (16,777,216). Smaller sizes would no
    // longer reach the path that reads the rows twice.
    constexpr int kWidth = 4200, kHeight = 4096;
    setGrayAlgorithm(Average);
    // Three equal bands. Splitting at 150 scores 1 * 2 * 60^2 = 7,200 and at 170 scores 2 * 1 *
    // 90^2 = 16,200, so the threshold is 170: the first band turns black and the others white.
    auto level = [](int x) { return x < 1400 ? 150 : x < 2800 ? 170 : 250; };
    std::vector<unsigned char> grayRow(kWidth);
    for (int x = 0; x < kWidth; ++x)
        grayRow[x] = static_cast<unsigned char>(level(x));
    const int t = otsu(kWidth, 1, kWidth, grayRow.data());
    ASSERT_GT(t, 150) << "the case needs a threshold raised above a level it turns black";
    const int stride = BmpStride(1, kWidth);
    Bytes expectedRow(stride, 0);
    // Pixel x goes to byte x / 8, leftmost pixel in the highest bit, and a level equal to t is
    // white. The first white pixel, 1400, is bit 7 of byte 175.
    for (int x = 0; x < kWidth; ++x)
        if (grayRow[x] >= t) expectedRow[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));

    Bytes row(BmpStride(24, kWidth), 0);
    for (int x = 0; x < kWidth; ++x)
        row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = static_cast<uint8_t>(level(x));
    Bytes rows;
    // The rows add up to 12,600 x 4096 bytes, about 52 MB; reserving once avoids repeated copying
    // as the buffer grows.
    rows.reserve(row.size() * kHeight);
    for (int y = 0; y < kHeight; ++y)
        rows.insert(rows.end(), row.begin(), row.end());
    Conversion c = ConvertBmp(MakeBmp(kWidth, kHeight, 24, {}, rows));
    ASSERT_EQ(c.result, 1);
    EXPECT_EQ(gThreshHold, t);
    const Bytes out = PixelRows(c.output);
    // Must hold before the loop, which slices out by row without checking its bounds.
    ASSERT_EQ(out.size(), static_cast<size_t>(stride) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        ASSERT_EQ(Bytes(out.begin() + y * stride, out.begin() + (y + 1) * stride), expectedRow)
            << "row " << y;
}

// A row longer than the 1 MB read chunk is read in pieces of a multiple of 32 pixels; the rows
// come out whole, on every path: held for Otsu, packed as read, read twice for a picture of
// more than 16 MB. Two levels, so Otsu's threshold (40) leaves 140 in force whatever the path.
TEST(OneBitBmpConvert, RowsLongerThanAChunkComeOutWhole) {
    struct Case {
        const char* what;
        int width, height, depth;
        bool otsu;
    };
    // 400003 pixels of 3 bytes and 1100003 of one byte both exceed 1,048,576 bytes a row. Both
    // widths are 3 more than a multiple of 32, so the last piece ends in a partly filled byte. 42
    // rows make 16,800,126 gray bytes, over 16 MB; 41 rows would stay below it.
    const Case cases[] = {
        {"24 bits, held for Otsu", 400003, 2, 24, true},
        {"24 bits, packed as read", 400003, 2, 24, false},
        {"24 bits, read twice", 400003, 42, 24, true},
        {"8 bits, packed as read", 1100003, 2, 8, false},
    };
    setGrayAlgorithm(Average);
    // The pattern repeats every 7 pixels, which does not divide 8 or 32, so a piece written at a
    // wrong offset would rarely match. The first output byte is 00011110 = 0x1E.
    auto level = [](int x) { return static_cast<uint8_t>(x % 7 < 3 ? 40 : 220); };
    for (const Case& c : cases) {
        // Set for each case, as the switch is global and keeps the value of the previous case.
        setUsedOtsu(c.otsu);
        const int stride = BmpStride(c.depth, c.width);
        Bytes row(stride, 0);
        for (int x = 0; x < c.width; ++x) {
            if (c.depth == 8)
                row[x] = level(x);
            else
                row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = level(x);
        }
        Bytes rows;
        for (int y = 0; y < c.height; ++y)
            rows.insert(rows.end(), row.begin(), row.end());
        Bytes palette;
        // Entry i is the gray i, so the index written in the row is also the pixel's level.
        if (c.depth == 8)
            for (int i = 0; i < 256; ++i)
                palette.insert(palette.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
        Conversion out = ConvertBmp(MakeBmp(c.width, c.height, c.depth, palette, rows));
        ASSERT_EQ(out.result, 1) << c.what;
        EXPECT_EQ(gThreshHold, 140) << c.what;
        const int packedStride = BmpStride(1, c.width);
        Bytes expected(packedStride, 0);
        for (int x = 0; x < c.width; ++x)
            if (level(x) >= 140) expected[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        const Bytes pixels = PixelRows(out.output);
        ASSERT_EQ(pixels.size(), static_cast<size_t>(packedStride) * c.height) << c.what;
        // std::equal inside ASSERT_TRUE reports just the case and row; comparing the containers
        // directly would print rows of 50,004 bytes or more on failure.
        for (int y = 0; y < c.height; ++y)
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(),
                                   pixels.begin() + static_cast<size_t>(y) * packedStride))
                << c.what << ", row " << y;
    }
}

TEST(OneBitBmpConvert, FixedThresholdWithoutOtsu) {
    setUsedOtsu(false);
    setBinarizationThreshHold(200);
    // 199 lies one below the threshold, so the case pins the edge of the comparison.
    Conversion c = ConvertBmp(Halves(16, 1, {199, 199, 199}, {255, 255, 255}));
    ASSERT_EQ(c.result, 1);
    EXPECT_EQ(gThreshHold, 200);
    EXPECT_EQ(PixelRows(c.output), (Bytes{0x00, 0xFF, 0x00, 0x00}));
}

TEST(Settings, ThresholdSetterIgnoresValuesBelow128) {
    struct Case {
        unsigned char value;
        unsigned char stored;
    };
    const Case cases[] = {{127, 140}, {0, 140}, {128, 128}, {255, 255}};
    for (const Case& c : cases) {
        // Restored for each case, so that an ignored value shows as 140 whatever the case before
        // stored. 127 and 128 are the two sides of the limit.
        gThreshHold = 140;
        OneBitDllsetBinarizationThreshHold(c.value);
        EXPECT_EQ(gThreshHold, c.stored) << int(c.value);
    }
}

TEST(OneBitBmpConvert, EveryDecodedDepth) {
    const Bgr white{255, 255, 255}, black{0, 0, 0};
    // 65536 entries of 4 bytes. The pixel bytes 02 01 must be read as 0x0102, the one white entry;
    // read the other way round they would give 0x0201, which is black.
    Bytes table16(4 * 65536, 0); // all black but index 0x0102
    for (int i = 0; i < 4; ++i)
        table16[4 * 0x0102 + i] = 0xFF;
    struct Case {
        const char* what;
        Bytes file;
        Bytes rows;
    };
    // In the 2-bit case 0x4B is 01 00 10 11, the indices 1, 0, 2, 3: black, white, gray 100 and
    // white. 100 is below the threshold, so the bits are 0101 and the byte is 0x50. In the last
    // case the top row, y = 0, is white and comes second in the file; the output keeps that order.
    const Case cases[] = {
        {"2 bits: indices 1 0 2 3 from bits 7-6 down",
         MakeBmp(4, 1, 2, PaletteOf({white, black, {100, 100, 100}, white}), {0x4B, 0, 0, 0}),
         {0x50, 0, 0, 0}},
        {"4 bits: high nibble first; colour 1 black, 15 white",
         MakeBmp(2, 1, 4,
                 PaletteOf({black, black, white, white, white, white, white, white, white, white,
                            white, white, white, white, white, white}),
                 {0x1F, 0, 0, 0}),
         {0x40, 0, 0, 0}},
        {"8 bits: through the table, not the index value",
         [&] {
             // Indices 1, 0, 0 mean black, white, white, so the bits are 011 = 0x60. The table is
             // filled up to 256 entries with zeros.
             Bytes table = PaletteOf({white, black});
             table.resize(4 * 256, 0);
             return MakeBmp(3, 1, 8, table, {1, 0, 0, 0});
         }(),
         {0x60, 0, 0, 0}},
        {"16 bits: little-endian index into 65536 entries",
         MakeBmp(2, 1, 16, table16, {0x02, 0x01, 0x00, 0x00}),
         {0x80, 0, 0, 0}},
        {"24 bits: blue, green, red", TwoPixels(white, black), {0x80, 0, 0, 0}},
        {"32 bits: the fourth byte is ignored",
         MakeBmp(2, 1, 32, {}, {0, 0, 0, 0xFF, 255, 255, 255, 0}),
         {0x40, 0, 0, 0}},
        {"width 1: 4-byte rows, the pixel in bit 7",
         MakeBmp(1, 1, 24, {}, Rows24(1, 1, [&](int, int) { return white; })),
         {0x80, 0, 0, 0}},
        {"width 9: pixel 8 in bit 7 of byte 1",
         MakeBmp(9, 1, 24, {}, Rows24(9, 1, [&](int, int) { return white; })),
         {0xFF, 0x80, 0, 0}},
        {"width 33: 8-byte rows",
         MakeBmp(33, 1, 24, {}, Rows24(33, 1, [&](int, int) { return white; })),
         {0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0}},
        {"rows keep the file order",
         MakeBmp(1, 2, 24, {}, Rows24(1, 2, [&](int, int y) { return y == 0 ? white : black; })),
         {0x00, 0, 0, 0, 0x80, 0, 0, 0}},
    };
    // The cases share the global threshold without disturbing each other: a one-level picture
    // gives Otsu 0 and black with white also gives 0, so it is not raised between them.
    for (const Case& c : cases) {
        Conversion out = ConvertBmp(c.file);
        ASSERT_EQ(out.result, 1) << c.what;
        EXPECT_EQ(Hex(PixelRows(out.output)), Hex(c.rows)) << c.what;
    }
}

TEST(OneBitBmpConvert, AllWhiteAndAllBlackWithEveryAlgorithm) {
    // The numbers are cast without regard to the enumerator names; a value that matches none
    // selects Min, so each pass has a defined formula.
    for (int algorithm = 0; algorithm <= 6; ++algorithm) {
        setGrayAlgorithm(static_cast<GrayAlgorithm>(algorithm));
        for (uint8_t level : {uint8_t{0}, uint8_t{255}}) {
            Bytes file = MakeBmp(20, 3, 24, {}, Rows24(20, 3, [&](int, int) {
                                     return Bgr{level, level, level};
                                 }));
            Conversion out = ConvertBmp(file);
            ASSERT_EQ(out.result, 1);
            // 20 white pixels fill two bytes and the upper half of a third. The 4 unused bits and
            // the padding byte must stay 0.
            const Bytes row = level ? Bytes{0xFF, 0xFF, 0xF0, 0x00} : Bytes(4, 0);
            EXPECT_EQ(PixelRows(out.output), Concat({row, row, row}))
                << "algorithm " << algorithm << " level " << int(level);
        }
    }
}

TEST(OneBitBmpConvert, HeaderFieldByField) {
    Bytes file = MakeBmp(9, 2, 24, {},
                         Rows24(9, 2,
                                [](int, int) {
                                    return Bgr{255, 255, 255};
                                }),
                         7);
    // Fields that are copied from the input get values of their own.
    file[6] = 0x11, file[7] = 0x12, file[8] = 0x13, file[9] = 0x14; // reserved
    file[14] = 40;
    // The copied value does not affect decoding: the rows are still read as plain 24-bit pixels,
    // as the last check shows.
    file[30] = 0x05;                                   // compression
    file[38] = 0x21, file[42] = 0x22, file[50] = 0x23; // densities, important
    Conversion out = ConvertBmp(file);
    ASSERT_EQ(out.result, 1);
    const Bytes& o = out.output;
    // Two rows of 4 bytes after the 62 bytes of headers and palette. ASSERT, since the field reads
    // below rely on this length.
    ASSERT_EQ(o.size(), 62u + 8);
    EXPECT_EQ(o[0], 'B');
    EXPECT_EQ(o[1], 'M');
    EXPECT_EQ(Le32(o, 2), 62u + 8);     // bfSize
    EXPECT_EQ(Le32(o, 6), 0x14131211u); // reserved, copied
    EXPECT_EQ(Le32(o, 10), 62u);        // bfOffBits
    EXPECT_EQ(Le32(o, 14), 40u);        // biSize, copied
    EXPECT_EQ(Le32(o, 18), 9u);         // width
    EXPECT_EQ(Le32(o, 22), 2u);         // height
    EXPECT_EQ(Le16(o, 26), 1u);         // planes, copied
    EXPECT_EQ(Le16(o, 28), 1u);         // depth
    EXPECT_EQ(Le32(o, 30), 5u);         // compression, copied
    EXPECT_EQ(Le32(o, 34), 8u);         // biSizeImage = 4 bytes x 2 rows
    EXPECT_EQ(Le32(o, 38), 0x21u);      // copied
    EXPECT_EQ(Le32(o, 42), 0x22u);      // copied
    EXPECT_EQ(Le32(o, 46), 0u);         // biClrUsed
    EXPECT_EQ(Le32(o, 50), 0x23u);      // copied
    EXPECT_EQ(Bytes(o.begin() + 54, o.begin() + 62), kDarkFirstPalette); // black, then white
    EXPECT_EQ(PixelRows(o), (Bytes{0xFF, 0x80, 0, 0, 0xFF, 0x80, 0, 0}));
}

TEST(OneBitBmpConvert, OneBitSourceIsCopiedByteForByte) {
    // Nothing here is what the converter would write itself: neither palette entry is black or
    // white and the row padding is not zero. A source that was decoded and packed again would
    // therefore differ.
    Bytes file = MakeBmp(8, 2, 1, PaletteOf({{9, 8, 7}, {1, 2, 3}}), {0x81, 1, 2, 3, 4, 5, 6, 7});
    file.push_back(0xEE); // trailing bytes too
    Conversion out = ConvertBmp(file);
    EXPECT_EQ(out.result, 1);
    EXPECT_EQ(out.output, file);
}

TEST(OneBitBmpConvert, RefusedSourcesLeaveTheDestinationUntouched) {
    struct Case {
        const char* what;
        Bytes file;
    };
    std::vector<Case> cases;
    // Values next to and between the supported depths. 64 pixel bytes are more than any of these
    // rows needs (two pixels of 48 bits take 12), so the depth is the reason for the refusal, not
    // the length.
    for (uint16_t depth : {0, 3, 5, 7, 9, 15, 17, 23, 25, 31, 33, 48})
        cases.push_back({"undecoded depth", MakeBmp(2, 1, depth, {}, Bytes(64, 0xFF))});
    cases.push_back({"zero width", MakeBmp(0, 1, 24, {}, Bytes(4, 0))});
    cases.push_back({"negative width", MakeBmp(-2, 1, 24, {}, Bytes(8, 0))});
    cases.push_back({"zero height", MakeBmp(2, 0, 24, {}, Bytes(8, 0))});
    cases.push_back({"negative height", MakeBmp(2, -1, 24, {}, Bytes(8, 0))});
    cases.push_back({"huge width", MakeBmp(0x7FFFFFFF, 1, 24, {}, Bytes(8, 0))});
    // Two rows of 2 pixels need 2 x 8 = 16 bytes and the file has 12.
    cases.push_back({"rows cut short", MakeBmp(2, 2, 24, {}, Bytes(12, 0))});
    // The table for 16 bits takes 65536 x 4 = 262,144 bytes, far more than the 4096 that follow
    // the headers.
    cases.push_back({"16 bits without room for the table", MakeBmp(2, 1, 16, {}, Bytes(4096, 0))});
    // 15 bytes: a whole 14-byte file header and one byte of the info header.
    cases.push_back({"headers cut short", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}});
    for (const Case& c : cases) {
        TempDir dir;
        WriteFileBytes(dir.file("in.bmp"), c.file);
        // Known bytes in the destination show that it is not opened for writing, and so emptied,
        // before the source has been accepted.
        WriteFileBytes(dir.file("out.bmp"), {1, 2, 3});
        EXPECT_EQ(OneBitBmpConvert(dir.file("in.bmp").c_str(), dir.file("out.bmp").c_str()), 0)
            << c.what;
        EXPECT_EQ(ReadFileBytes(dir.file("out.bmp")), (Bytes{1, 2, 3})) << c.what;
    }
}

// Rows x height beyond 64 bits, on a file of a few bytes: refused, no overflow on the way.
TEST(OneBitBmpConvert, RefusesSizesWhoseRowsOverflow) {
    struct ForgedBmp {
        const char* what;
        int32_t width;
        int32_t height;
        uint16_t depth;
    };
    // In the first case a row takes 8,589,934,588 bytes; times 1,895,854,192 rows that is about
    // 1.6e19, beyond the signed 64-bit limit of about 9.2e18. The size check has to reach its
    // answer without forming that product in a signed type.
    const ForgedBmp forged[] = {
        {"32-bit rows of the widest width, many rows", INT32_MAX, 1895854192, 32},
        {"24-bit rows, widest and tallest", INT32_MAX, INT32_MAX, 24},
        {"8-bit rows, widest and tallest", INT32_MAX, INT32_MAX, 8},
    };
    TempDir dir;
    for (const ForgedBmp& bmp : forged) {
        // 1024 bytes are a full table of 256 entries, so the 8-bit case is refused for its rows
        // and not for a missing table.
        WriteFileBytes(dir.file("in.bmp"),
                       MakeBmp(bmp.width, bmp.height, bmp.depth, Bytes(1024, 0), Bytes(64, 0x55)));
        testing::internal::CaptureStdout();
        EXPECT_EQ(OneBitBmpConvert(dir.file("in.bmp").c_str(), dir.file("out.bmp").c_str()), 0)
            << bmp.what;
        // The second entry point must refuse the same files with the same 0.
        EXPECT_EQ(OneBitDllOneBitImgConvet(dir.file("in.bmp").c_str(), dir.file("out.bmp").c_str()),
                  0)
            << bmp.what;
        testing::internal::GetCapturedStdout();
    }
}

TEST(OneBitBmpConvert, FailureMessagesOnStandardOutput) {
    TempDir dir;
    const std::string good = dir.file("good.bmp"), notBmp = dir.file("not.bmp");
    WriteFileBytes(good, TwoPixels({0, 0, 0}, {255, 255, 255}));
    // 60 bytes are enough for both headers, so the message comes from the missing signature and
    // not from a short read.
    WriteFileBytes(notBmp, Bytes(60, 'X'));
    struct Case {
        std::string src, dst, message;
        int result;
    };
    // /dev/full is a Linux device that can be opened but fails writes for lack of space, so the
    // last case needs Linux.
    const Case cases[] = {
        {dir.file("missing.bmp"), dir.file("o.bmp"), "file open fail!\n", 0},
        {notBmp, dir.file("o.bmp"), "file is not .bmp file!", 0},
        {good, dir.file("no/such/dir.bmp"), "wrfile can not open!\n", 0},
        {good, "/dev/full", "OneBitImgSize 4 error \n", 1}, // rows not written: still 1
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        // The result is kept and compared after the capture has ended: a failing EXPECT prints to
        // standard output and would otherwise be mixed into the captured message.
        int result = OneBitBmpConvert(c.src.c_str(), c.dst.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        EXPECT_EQ(result, c.result) << c.message;
    }
}

} // namespace
