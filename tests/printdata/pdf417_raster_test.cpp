// The PDF417 raster builder: command layout, shape and height rules, and every symbol of a corpus
// read back by a real decoder from the emitted raster.
#include "orvelprintdata1.h"
#include "pdf417/pdf417.h"
#include "pdf417_raster.h"
#include "print_buffer.h"

#include "escpos_bytes.h"
#include "print_data_held.h"
#include "repeat_text.h"
#include "symbol_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

std::string ToHex(const Bytes& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (uint8_t b : bytes) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

// Decodes the held GS v 0 raster with a white quiet zone all round.
std::optional<Bytes> DecodeHeldRaster(int count) {
    const unsigned char* data = Data1GetPrintDataL();
    const int bytesPerRow = data[4] | data[5] << 8;
    const int rows = data[6] | data[7] << 8;
    if (count != 8 + bytesPerRow * rows || rows == 0) return std::nullopt;
    return DecodeSymbol(RenderRaster(data + 8, bytesPerRow, rows, 24), SymbolKind::kPdf417);
}

// Rightmost dark dot of the held raster plus one (0 when blank).
int DrawnWidth(int count) {
    const unsigned char* data = Data1GetPrintDataL();
    int width = 0;
    for (int i = 8; i < count; ++i)
        for (int bit = 0; bit < 8; ++bit)
            if (data[i] & (0x80 >> bit)) width = std::max(width, ((i - 8) % 72) * 8 + bit + 1);
    return width;
}

Bytes Pseudorandom(int count, unsigned seed) {
    Bytes bytes;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes.push_back(static_cast<uint8_t>(seed >> 16));
    }
    return bytes;
}

TEST(Pdf417Raster, HeaderAndDefaultShapeOfTheWorkedCase) {
    // 41424344 at module width 2, height 60, default shape 10 x 3: h = 20, N = 8 + 72 * 60.
    ASSERT_EQ(Data1PrintPDF417Bmp(2, 60, 0, 0, 0, "41424344"), 4328);
    Bytes held = Held(4328);
    EXPECT_EQ(Bytes(held.begin(), held.begin() + 8),
              (Bytes{0x1D, 0x76, 0x30, 0x00, 0x48, 0x00, 60, 0x00}));
    EXPECT_EQ(DrawnWidth(4328), 2 * (17 * 14 + 1));
    // Every symbol row is 20 identical dot rows.
    for (int y = 0; y < 60; ++y)
        EXPECT_EQ(std::memcmp(&held[8 + 72 * y], &held[8 + 72 * (y / 20 * 20)], 72), 0) << y;
    EXPECT_EQ(DecodeHeldRaster(4328), TextBytes("ABCD"));
}

TEST(Pdf417Raster, ModuleWidthIsLimitedToTwoToFive) {
    struct Case {
        int argument;
        int width;
    } cases[] = {{0, 2}, {1, 2}, {3, 3}, {4, 4}, {9, 5}, {0x103, 3} /* low 8 bits only */};
    for (const Case& c : cases) {
        int n = Data1PrintPDF417Bmp(c.argument, 60, 0, 0, 0, "41424344");
        ASSERT_GT(n, 8) << c.argument;
        // The default shape narrows to what fits: 10, 7, 4, 2 columns.
        const int columns = std::min(10, Pdf417ColumnLimit(c.width));
        EXPECT_EQ(DrawnWidth(n), c.width * (17 * (columns + 4) + 1)) << c.argument;
    }
}

TEST(Pdf417Raster, RequestedShapesAcceptedAndRefused) {
    // Rows 4, columns 5 at width 2, height 100: accepted, h = 25.
    ASSERT_EQ(Data1PrintPDF417Bmp(2, 100, 4, 5, 0, "41424344"), 8 + 72 * 100);
    EXPECT_EQ(DrawnWidth(8 + 72 * 100), 2 * (17 * 9 + 1));
    EXPECT_EQ(DecodeHeldRaster(8 + 72 * 100), TextBytes("ABCD"));
    // Columns 13 > 12 at width 2: default 10 x 3, h = 33, height 99.
    ASSERT_EQ(Data1PrintPDF417Bmp(2, 100, 4, 13, 0, "41424344"), 8 + 72 * 99);
    EXPECT_EQ(DrawnWidth(8 + 72 * 99), 2 * (17 * 14 + 1));
    // Rows above height / w (100 / 2 = 50): default shape too.
    ASSERT_EQ(Data1PrintPDF417Bmp(2, 100, 51, 5, 0, "41424344"), 8 + 72 * 99);
    // Only one of the two requested: default shape.
    ASSERT_EQ(Data1PrintPDF417Bmp(2, 100, 0, 5, 0, "41424344"), 8 + 72 * 99);
}

TEST(Pdf417Raster, NoSymbolIsWiderThanTheSurface) {
    // 90 x 12 at width 2 would fall back to 16 columns (682 dots): rows are lowered instead.
    int n = Data1PrintPDF417Bmp(2, 240, 90, 12, 0, "41424344");
    ASSERT_GT(n, 8);
    EXPECT_LE(DrawnWidth(n), 576);
    // 255 bytes at width 5 need more than 90 rows of 2 columns: refused, previous item kept.
    ASSERT_EQ(Data1PrintFeedline(1), 3);
    const std::string big = ToHex(Pseudorandom(255, 7));
    EXPECT_EQ(Data1PrintPDF417Bmp(5, 240, 0, 0, 0, big.c_str()), -1);
    EXPECT_EQ(Held(3), (Bytes{0x1B, 0x64, 0x01}));
    // The same data at width 4 fits in 4 columns.
    n = Data1PrintPDF417Bmp(4, 240, 0, 0, 0, big.c_str());
    ASSERT_GT(n, 8);
    EXPECT_LE(DrawnWidth(n), 576);
}

TEST(Pdf417Raster, HeightIsLimitedToTheSurface) {
    for (int height : {244, 245, 255}) {
        // 4 rows at width 2 (columns 5): h = 244 / 4 = 61.
        EXPECT_EQ(Data1PrintPDF417Bmp(2, height, 4, 5, 0, "41424344"), 8 + 72 * 244) << height;
        EXPECT_EQ(Data1GetPrintDataL()[6], 244);
    }
    // Low 8 bits: 256 + 60 is 60.
    EXPECT_EQ(Data1PrintPDF417Bmp(2, 316, 0, 0, 0, "41424344"), 4328);
    // A height below the row count draws nothing: the 8-byte command.
    EXPECT_EQ(Data1PrintPDF417Bmp(2, 2, 0, 0, 0, "41424344"), 8);
    EXPECT_EQ(Held(8), (Bytes{0x1D, 0x76, 0x30, 0x00, 0x48, 0x00, 0, 0}));
}

TEST(Pdf417Raster, DataTextRules) {
    ASSERT_EQ(Data1PrintFeedline(2), 3);
    // Odd length: -1, the previous item stays held.
    EXPECT_EQ(Data1PrintPDF417Bmp(2, 60, 0, 0, 0, "4"), -1);
    EXPECT_EQ(Data1PrintPDF417Bmp(2, 60, 0, 0, 0, "414"), -1);
    EXPECT_EQ(Data1PrintPDF417Bmp(2, 60, 0, 0, 0, nullptr), -1);
    EXPECT_EQ(Held(3), (Bytes{0x1B, 0x64, 0x02}));
    // Lower-case and other characters count as 0: "zz" is one byte 0x00, "4a" is 0x40.
    int n = Data1PrintPDF417Bmp(2, 60, 0, 0, 0, "zz4a");
    ASSERT_GT(n, 8);
    EXPECT_EQ(DecodeHeldRaster(n), (Bytes{0x00, 0x40}));
    // More than 510 characters: the first 255 bytes only.
    const Bytes data = Pseudorandom(300, 3);
    n = Data1PrintPDF417Bmp(2, 240, 40, 12, 0, ToHex(data).c_str());
    ASSERT_GT(n, 8);
    EXPECT_EQ(DecodeHeldRaster(n), Bytes(data.begin(), data.begin() + 255));
    // Empty data: a symbol with the length descriptor alone, still a valid command.
    n = Data1PrintPDF417Bmp(2, 60, 0, 0, 0, "");
    ASSERT_EQ(n, 4328);
    EXPECT_GT(DrawnWidth(n), 0);
}

TEST(Pdf417Raster, CorpusDecodesToTheInput) {
    struct Case {
        const char* what;
        Bytes data;
        int width, height, rows, columns;
    };
    const Case cases[] = {
        {"upper case", TextBytes("PDF ABCXYZ"), 2, 60, 0, 0},
        {"lower case with alpha shift and latch", TextBytes("abcDefGHIjkl"), 2, 60, 0, 0},
        {"mixed", TextBytes("A1&B2,3:4#5-6.7$8/9+%*=^"), 2, 90, 0, 0},
        {"punctuation latch and shift", TextBytes("A!b;<>@[x\\]_`~{}'\"|()?"), 3, 120, 0, 0},
        {"control characters", TextBytes("line\r\nTab\there\n"), 2, 60, 0, 0},
        {"punctuation then lower", TextBytes("x;;;abc;;;D"), 2, 60, 0, 0},
        {"12 digits (numeric by the last pass)", TextBytes("123456789012"), 2, 60, 0, 0},
        {"7 digits (text)", TextBytes("1234567"), 2, 60, 0, 0},
        {"13 digits", TextBytes("1234567890123"), 4, 80, 0, 0},
        {"44+ digits", TextBytes(Repeat("0123456789", 97)), 2, 240, 30, 12},
        {"text digits text", TextBytes("abc1234567890123xyz"), 2, 60, 0, 0},
        {"binary, multiple of 6", Pseudorandom(36, 1), 2, 90, 0, 0},
        {"binary, not a multiple of 6", Pseudorandom(41, 2), 3, 120, 0, 0},
        {"single byte in text",
         TextBytes("ab\x80"
                   "cd"),
         2, 60, 0, 0},
        {"single byte after odd text",
         TextBytes("abc\xff"
                   "de"),
         2, 60, 0, 0},
        {"byte in punctuation", TextBytes("A;;;\x01;;;"), 2, 60, 0, 0},
        {"mixture",
         TextBytes("Total: 12.50 EUR\x1b\x40"
                   "9876543210123456\xe4\xf6\xfc ok"),
         2, 120, 0, 0},
        {"zero bytes", Bytes{0, 0, 0}, 5, 60, 0, 0},
        {"255 text bytes", TextBytes(Repeat("The quick brown fox, 42! ", 255)), 2, 240, 40, 12},
        {"255 binary bytes", Pseudorandom(255, 9), 3, 240, 40, 7},
        {"long text at width 5", TextBytes(Repeat("Receipt 0042; ", 60)), 5, 240, 0, 0},
        {"requested shape 6 x 3", TextBytes("shape"), 3, 120, 6, 3},
    };
    for (const Case& c : cases) {
        const std::string hex = ToHex(c.data);
        const int n = Data1PrintPDF417Bmp(c.width, c.height, c.rows, c.columns, 0, hex.c_str());
        ASSERT_GT(n, 8) << c.what;
        EXPECT_LE(DrawnWidth(n), 576) << c.what;
        EXPECT_EQ(DecodeHeldRaster(n), c.data) << c.what;
    }
}

} // namespace
