// The DataMatrix raster builder: command layout and sizes, every symbol of a corpus read back by
// a real decoder from the emitted raster, and refusals that keep the previous item.
#include "orvelprintdata1.h"

#include "escpos_bytes.h"
#include "print_data_held.h"
#include "repeat_text.h"
#include "symbol_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct HeldRaster {
    int bytesPerRow = 0;
    int rows = 0;
    const unsigned char* data = nullptr; // the rows, after the 8-byte head
};

HeldRaster ReadHeldRaster() {
    const unsigned char* held = Data1GetPrintDataL();
    return {held[4] | held[5] << 8, held[6] | held[7] << 8, held + 8};
}

// Rightmost printed dot of any row plus one.
int PrintedWidth(const HeldRaster& raster) {
    int width = 0;
    for (int y = 0; y < raster.rows; ++y)
        for (int x = 0; x < raster.bytesPerRow * 8; ++x)
            if ((raster.data[y * raster.bytesPerRow + x / 8] >> (7 - x % 8)) & 1)
                width = std::max(width, x + 1);
    return width;
}

const std::string kLargestLetters(1558, 'x');
const std::string kLargestDigits = Repeat("0123456789", 3116);

TEST(DataMatrixBuilder, SizesOfTheWorkedCases) {
    struct Case {
        const char* text;
        int moduleSize;
        int width; // 20 + modules * moduleSize
        int bytesPerRow;
        int count;
    } cases[] = {
        {"ABC", 2, 40, 6, 248},    // 10 x 10 symbol: a width of whole bytes gets a zero byte more
        {"123456", 2, 40, 6, 248}, // digit pairs: still 10 x 10
        {"ABCD", 3, 56, 8, 456},   // 12 x 12 symbol
        {"ABC", 5, 70, 9, 638},    // libdmtx's own default module size
        // The largest square symbol, 144 x 144, full with letters and with digit pairs.
        {kLargestLetters.c_str(), 2, 308, 39, 8 + 308 * 39},
        {kLargestDigits.c_str(), 2, 308, 39, 8 + 308 * 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.moduleSize));
        ASSERT_EQ(Data1PrintDataMatrix(c.text, c.moduleSize), c.count);
        EXPECT_EQ(Held(4), (Bytes{GS, 0x76, 0x30, 0x00}));
        const HeldRaster raster = ReadHeldRaster();
        EXPECT_EQ(raster.bytesPerRow, c.bytesPerRow);
        EXPECT_EQ(raster.rows, c.width);
        // The 10-dot margin is white on both sides, and nothing is printed past the image.
        EXPECT_EQ(PrintedWidth(raster), c.width - 10);
    }
}

TEST(DataMatrixBuilder, EverySymbolDecodesFromTheRaster) {
    // libdmtx 0.7.7 lays out the 144 x 144 symbol in a way other readers reject (zxing-cpp reads
    // zint's 144 x 144 symbol of the same digits, which differs from libdmtx's in 2412 modules),
    // so the corpus decodes up to the 132 x 132 symbol; the sizes test covers 144 x 144.
    const std::string letters(1304, 'x'); // fills the 132 x 132 symbol
    const std::string digits = Repeat("0123456789", 2608);
    std::string upper;
    for (int b = 0x80; b <= 0xFF; ++b)
        upper += static_cast<char>(b);
    const struct Case {
        std::string text;
        int moduleSize;
    } cases[] = {
        {"A", 2},
        {"Hello, World! 2026-12-22", 2},
        {"https://example.com/receipt?id=000123&total=19.99", 3},
        {upper, 2}, // upper shift: bytes taken unsigned
        {Repeat("Receipt line; ", 400), 2},
        {letters, 2},
        {digits, 2},
        {letters, 3},
        {"ORVEL", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40) + " (" + std::to_string(c.text.size()) + " bytes) at " +
                     std::to_string(c.moduleSize));
        const int count = Data1PrintDataMatrix(c.text.c_str(), c.moduleSize);
        ASSERT_GT(count, 8);
        const HeldRaster raster = ReadHeldRaster();
        ASSERT_EQ(count, 8 + raster.bytesPerRow * raster.rows);
        const int width = raster.rows; // square image
        EXPECT_EQ(raster.bytesPerRow, width / 8 + 1);
        EXPECT_EQ((width - 20) % c.moduleSize, 0);
        EXPECT_LE(PrintedWidth(raster), width);
        const auto decoded = DecodeSymbol(
            RenderRaster(raster.data, raster.bytesPerRow, raster.rows, 4), SymbolKind::kDataMatrix);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, TextBytes(c.text));
    }
}

TEST(DataMatrixBuilder, RefusalsKeepThePreviousItem) {
    const std::string tooManyLetters = kLargestLetters + "x";
    const std::string tooManyDigits = kLargestDigits + "0";
    const struct Case {
        const char* text;
        int moduleSize;
        const char* why;
    } cases[] = {
        {"ABC", 1, "module size below 2"},
        {"ABC", 0, "module size below 2"},
        {"ABC", -4, "module size below 2"},
        {tooManyLetters.c_str(), 2, "more than the largest square symbol holds"},
        {tooManyDigits.c_str(), 2, "more digits than the largest square symbol holds"},
        {"", 2, "nothing to encode"},
        {nullptr, 2, "no text"},
        {"ABC", 6552, "an image wider than the 576-dot line (20 + 10 * 6552 dots)"},
    };
    ASSERT_EQ(Data1PrintFeedline(7), 3);
    const unsigned char* held = Data1GetPrintDataL();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Data1PrintDataMatrix(c.text, c.moduleSize), -1);
        EXPECT_EQ(Data1GetPrintDataL(), held);
        EXPECT_EQ(Held(3), (Bytes{ESC, 0x64, 0x07}));
    }
    EXPECT_EQ(Data1Release(), 0);
    EXPECT_EQ(Data1GetPrintDataL(), nullptr);
}

} // namespace
