// The SDK's BMP reading rules with the masked right edge, the FS q column layout and the GS v 0
// bands, on byte buffers.
#include "image_fixtures.h"
#include "raster/bmp_raster_rules.h"
#include "raster/gs_v0_raster.h"
#include "raster/nv_bit_image.h"

#include <gtest/gtest.h>

namespace {

// A 1-bit file: palette first byte decides the order; colourCount goes to offset 46.
Bytes OneBitFile(int width, int height, bool darkFirst, const Bytes& rows,
                 uint32_t colourCount = 0) {
    return MakeBmp(width, height, 1, darkFirst ? kDarkFirstPalette : kLightFirstPalette, rows,
                   colourCount);
}

// Stored rows run bottom to top and the raster runs top to bottom. With a dark-first palette a 0
// bit is a printed dot, so the bytes are complemented as well: stored 80 then 40 becomes BF then
// 7F. The colour count varies between otherwise equal cases to show that it has no influence.
TEST(BmpRasterRules, RowsReversedPaletteOrderAndMaskedRightEdge) {
    struct Case {
        const char* what;
        int width, height;
        bool darkFirst;
        uint32_t colourCount;
        Bytes storedRows; // bottom row first
        Bytes raster;     // top row first
    };
    // The right edge is masked after the complement. At width 10 just the top two bits of byte 1
    // are real dots, so a dark-first 0x40 becomes 0xBF and then 0xBF & 0xC0 = 0x80. Masking before
    // the complement would turn the unused bits into printed dots.
    const Case cases[] = {
        {"8 x 2 dark-first: complemented, padding white",
         8,
         2,
         true,
         0,
         {0x80, 0, 0, 0, 0x40, 0, 0, 0},
         {0xBF, 0, 0, 0, 0x7F, 0, 0, 0}},
        {"8 x 2 dark-first, colour count set: unchanged",
         8,
         2,
         true,
         2,
         {0x80, 0, 0, 0, 0x40, 0, 0, 0},
         {0xBF, 0, 0, 0, 0x7F, 0, 0, 0}},
        {"8 x 2 light-first, colour count clear",
         8,
         2,
         false,
         0,
         {0x80, 0, 0, 0, 0x40, 0, 0, 0},
         {0x40, 0, 0, 0, 0x80, 0, 0, 0}},
        {"8 x 2 light-first, colour count set",
         8,
         2,
         false,
         2,
         {0x80, 0, 0, 0, 0x40, 0, 0, 0},
         {0x40, 0, 0, 0, 0x80, 0, 0, 0}},
        {"width 10 dark-first: the two real dots of byte 1 keep their colour",
         10,
         1,
         true,
         0,
         {0xC0, 0x40, 0, 0},
         {0x3F, 0x80, 0, 0}},
        {"width 10 dark-first, colour count set: real dots kept (not FF)",
         10,
         1,
         true,
         2,
         {0xC0, 0x40, 0, 0},
         {0x3F, 0x80, 0, 0}},
        {"width 10 light-first, colour count clear: real dots kept (not 00)",
         10,
         1,
         false,
         0,
         {0xC0, 0x40, 0, 0},
         {0xC0, 0x40, 0, 0}},
        {"width 10 light-first, colour count set: no stray dots from subtraction",
         10,
         1,
         false,
         2,
         {0xC0, 0x80, 0, 0},
         {0xC0, 0x80, 0, 0}},
        {"stray bits past the width and in the padding come out white (light)",
         10,
         1,
         false,
         2,
         {0xFF, 0xFF, 0xFF, 0xFF},
         {0xFF, 0xC0, 0, 0}},
        {"stray bits past the width and in the padding come out white (dark)",
         10,
         1,
         true,
         0,
         {0x00, 0x3F, 0x00, 0x00},
         {0xFF, 0xC0, 0, 0}},
        {"width 33: 8-byte stride, dot 32 in bit 7 of byte 4",
         33,
         1,
         false,
         0,
         {1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF},
         {1, 2, 3, 4, 0x80, 0, 0, 0}},
        {"width 1", 1, 1, true, 0, {0x00, 0xFF, 0xFF, 0xFF}, {0x80, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Bytes file = OneBitFile(c.width, c.height, c.darkFirst, c.storedRows, c.colourCount);
        BmpRasterLayout layout;
        std::vector<unsigned char> rows;
        ASSERT_TRUE(BmpFileToRasterRows(file.data(), file.size(), layout, rows)) << c.what;
        // The expected stride comes from the case itself, so storedRows must hold whole rows
        // padded to 4 bytes: 8 bytes over 2 rows gives 4.
        EXPECT_EQ(layout.bytesPerRow, static_cast<int>(c.storedRows.size()) / c.height) << c.what;
        EXPECT_EQ(layout.height, c.height);
        EXPECT_EQ(Hex(Bytes(rows.begin(), rows.end())), Hex(c.raster)) << c.what;
    }
}

// For a 1-bit file, offset 62 is the 14-byte file header, the 40-byte info header and two 4-byte
// palette entries.
TEST(BmpRasterRules, PixelsAlwaysFromOffset62) {
    // A header claiming another pixel offset is not consulted.
    Bytes file = OneBitFile(8, 1, false, {0x81, 0, 0, 0});
    // This is the low byte of the header's pixel offset. A reader that followed it would start at
    // byte 200 and miss the 0x81 checked below.
    file[10] = 200;
    BmpRasterLayout layout;
    std::vector<unsigned char> rows;
    ASSERT_TRUE(BmpFileToRasterRows(file.data(), file.size(), layout, rows));
    EXPECT_EQ(rows[0], 0x81);
}

TEST(BmpRasterRules, RefusedFiles) {
    struct Case {
        const char* what;
        Bytes file;
    };
    Bytes wrongSignature = OneBitFile(8, 1, true, {0, 0, 0, 0});
    wrongSignature[1] = 'A';
    // The shortened cases are cut from this valid file, so their length is what gets them refused.
    // Dropping a single byte of the last row is enough.
    Bytes good = OneBitFile(8, 2, true, Bytes(8, 0));
    // The size limits match the 16-bit width and height fields of GS v 0. The huge height also
    // guards the size arithmetic: 0x7FFFFFFF rows of 4 bytes would wrap to -4 in 32 bits and could
    // slip past a check for missing rows.
    const Case cases[] = {
        {"53 bytes", Bytes(good.begin(), good.begin() + 53)},
        {"signature 42 41", wrongSignature},
        {"depth 4", MakeBmp(8, 1, 4, Bytes(64, 0), Bytes(4, 0))},
        {"depth 24", MakeBmp(1, 1, 24, {}, Bytes(4, 0))},
        {"zero width", OneBitFile(0, 1, true, Bytes(4, 0))},
        {"negative width", OneBitFile(-8, 1, true, Bytes(4, 0))},
        {"zero height", OneBitFile(8, 0, true, Bytes(4, 0))},
        {"negative height (top-down)", OneBitFile(8, -1, true, Bytes(4, 0))},
        {"rows missing", Bytes(good.begin(), good.end() - 1)},
        {"palette byte missing", Bytes(good.begin(), good.begin() + 58)},
        {"huge height", OneBitFile(8, 0x7FFFFFFF, true, Bytes(4, 0))},
        {"height over 65535 rows", OneBitFile(8, 65536, true, Bytes(4, 0))},
        {"stride over 65535 bytes", OneBitFile(65536 * 8, 1, true, Bytes(4, 0))},
    };
    for (const Case& c : cases) {
        BmpRasterLayout layout;
        std::vector<unsigned char> rows;
        EXPECT_FALSE(BmpFileToRasterRows(c.file.data(), c.file.size(), layout, rows)) << c.what;
    }
}

// FS q wants columns instead of rows: each column is a run of bytes from top to bottom, with bit 7
// as the uppermost dot. Ten rows round up to two bytes per column, and the 4-byte stride gives 32
// columns.
TEST(NvBitImage, ColumnLayoutOf16By10Image) {
    // Rows top first, 4-byte stride: row r has dot r (r < 10) printed, and dot 31 in row 0.
    const int stride = 4, height = 10;
    Bytes rows(stride * height, 0);
    for (int r = 0; r < height; ++r)
        rows[r * stride + r / 8] |= 0x80 >> (r % 8);
    rows[3] |= 0x01; // dot 31 of row 0: in the padding area of a 16-dot image, still a column
    // The 0xEE fill makes a write beyond the returned length visible in the last check.
    std::vector<unsigned char> out(kNvImageBufferSize, 0xEE);
    long bytes = BuildNvColumns(rows.data(), stride, height, out.data(), out.size());
    ASSERT_EQ(bytes, 64); // 8 x 4 columns x 2 groups
    for (int x = 0; x < 32; ++x) {
        // Column x occupies bytes 2x and 2x + 1. The diagonal puts row 3 at 0x10 in the top byte
        // of column 3, and row 9 at 0x40 in the bottom byte of column 9.
        uint8_t top = out[x * 2], bottom = out[x * 2 + 1];
        uint8_t wantTop = x < 8 ? uint8_t(0x80 >> x) : 0;
        uint8_t wantBottom = (x == 8 || x == 9) ? uint8_t(0x80 >> (x - 8)) : 0;
        if (x == 31) wantTop = 0x80;
        EXPECT_EQ(top, wantTop) << "column " << x;
        EXPECT_EQ(bottom, wantBottom) << "column " << x << " (rows 10 to 15 are 0 bits)";
    }
    EXPECT_EQ(out[64], 0xEE) << "nothing written past the column data";
}

// One row decides the outcome: 904 rows fill exactly 113 groups of eight, or 65088 bytes, while
// row 905 opens another group. The untouched first byte shows that the size is checked before
// anything is written.
TEST(NvBitImage, ColumnDataBeyondTheBufferIsRefused) {
    // 576 dots (72 bytes) x 905 rows needs 8 x 72 x 114 = 65664 bytes.
    Bytes rows(72 * 905, 0xFF);
    std::vector<unsigned char> out(kNvImageBufferSize, 0xEE);
    EXPECT_EQ(BuildNvColumns(rows.data(), 72, 905, out.data(), out.size()), -1);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_EQ(BuildNvColumns(rows.data(), 72, 904, out.data(), out.size()), 8 * 72 * 113);
}

// The image count is sent as its low byte, so 258 becomes 02. Width and height go out low byte
// first, 0x104 as 04 01, and the column bytes follow as given without being measured against those
// sizes.
TEST(NvBitImage, DefinitionHeadAndRecord) {
    std::vector<unsigned char> command;
    AppendNvDefinitionHead(command, 258);
    const unsigned char columns[] = {1, 2, 3};
    AppendNvImageRecord(command, 0x104, 2, columns, 3);
    EXPECT_EQ(Hex(Bytes(command.begin(), command.end())), "1C 71 02 04 01 02 00 01 02 03");
}

// Each call appends a complete command of an 8-byte head and its rows, and returns the number of
// rows it took. The last band starts at row 20 and is cut to the 5 rows that remain.
TEST(GsV0Raster, BandsCarryTheirRowsWithTheirOwnHeight) {
    Bytes rows;
    for (int r = 0; r < 25; ++r)
        rows.insert(rows.end(), {uint8_t(r), 0xAA});
    std::vector<unsigned char> out;
    std::vector<int> heights;
    for (int first = 0; first < 25; first += 10)
        heights.push_back(AppendGsV0Band(out, rows.data(), 2, 25, first, 10));
    EXPECT_EQ(heights, (std::vector<int>{10, 10, 5}));
    ASSERT_EQ(out.size(), 3 * 8 + 50u);
    EXPECT_EQ(Hex(Bytes(out.begin(), out.begin() + 8)), "1D 76 30 00 02 00 0A 00");
    // Two full bands of 8 + 20 bytes come first, so the third head starts at 56. The 14 after it
    // is row 20, the first row of that band.
    EXPECT_EQ(Hex(Bytes(out.begin() + 56, out.begin() + 66)), "1D 76 30 00 02 00 05 00 14 AA");
    EXPECT_EQ(out.back(), 0xAA);
    // The last row's number shows that the short band runs to the end of the image.
    EXPECT_EQ(out[out.size() - 2], 24);
}

} // namespace
