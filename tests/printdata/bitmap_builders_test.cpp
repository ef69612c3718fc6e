// The bitmap builders: the GS v 0 raster of one 1-bit BMP file with every dot past the image
// width white, the FS q definition of a list of files with its count and list rules, and the
// bounds on files, lists and image sets.
#include "orvelprintdata1.h"

#include "escpos_bytes.h"
#include "image_fixtures.h"
#include "print_data_held.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

Bytes OneBitFile(int width, int height, bool darkFirst, const Bytes& rows,
                 uint32_t colourCount = 2) {
    return MakeBmp(width, height, 1, darkFirst ? kDarkFirstPalette : kLightFirstPalette, rows,
                   colourCount);
}

// A light-first image whose dots are all printed: every stored bit 1, padding included.
Bytes AllDark(int width, int height) {
    return OneBitFile(width, height, false,
                      Bytes(static_cast<size_t>(BmpStride(1, width)) * height, 0xFF));
}

class BitmapBuilders : public testing::Test {
  protected:
    std::string write(const std::string& name, const Bytes& content) {
        WriteFileBytes(dir_.file(name), content);
        return dir_.file(name);
    }
    // An item to prove that a refusal leaves it held.
    void holdFeedline() {
        ASSERT_EQ(Data1PrintFeedline(7), 3);
        held_ = Data1GetPrintDataL();
    }
    void expectFeedlineHeld() {
        EXPECT_EQ(Data1GetPrintDataL(), held_);
        EXPECT_EQ(Held(3), (Bytes{ESC, 0x64, 0x07}));
    }

    TempDir dir_;
    const unsigned char* held_ = nullptr;
};

TEST_F(BitmapBuilders, DiskbmpfileBuildsOneMaskedRaster) {
    const struct Case {
        const char* what;
        Bytes file;
        Bytes command;
    } cases[] = {
        // Stored rows 80 then 40, last stored row first, complemented for a dark-first palette.
        {"8 x 2 dark-first", OneBitFile(8, 2, true, {0x80, 0, 0, 0, 0x40, 0, 0, 0}),
         GsV0(4, 2, {0xBF, 0, 0, 0, 0x7F, 0, 0, 0})},
        // Light-first with a colour count of 0: the padding stays white (no 01 bytes).
        {"8 x 2 light-first", OneBitFile(8, 2, false, {0x80, 0, 0, 0, 0x40, 0, 0, 0}, 0),
         GsV0(4, 2, {0x40, 0, 0, 0, 0x80, 0, 0, 0})},
        // 10 dots wide: the image's own bits of the second byte are kept as they are.
        {"10 wide light-first", OneBitFile(10, 1, false, {0xC0, 0x40, 0, 0}),
         GsV0(4, 1, {0xC0, 0x40, 0, 0})},
        {"10 wide dark-first", OneBitFile(10, 1, true, {0xC0, 0x40, 0, 0}),
         GsV0(4, 1, {0x3F, 0x80, 0, 0})},
        // Stray bits past the width and in the padding are white with either palette.
        {"10 wide light-first, stray bits", OneBitFile(10, 1, false, {0xC0, 0xFF, 0xFF, 0xFF}),
         GsV0(4, 1, {0xC0, 0xC0, 0, 0})},
        {"10 wide dark-first, stray bits", OneBitFile(10, 1, true, {0xFF, 0x00, 0x00, 0x00}),
         GsV0(4, 1, {0x00, 0xC0, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write("picture.bmp", c.file);
        ASSERT_EQ(Data1PrintDiskbmpfile(path.c_str()), static_cast<int>(c.command.size()));
        EXPECT_EQ(Hex(Held(static_cast<int>(c.command.size()))), Hex(c.command));
    }
}

TEST_F(BitmapBuilders, DiskbmpfileRefusesUnusableFiles) {
    Bytes good = OneBitFile(8, 2, true, {0x80, 0, 0, 0, 0x40, 0, 0, 0});
    Bytes wrongSignature = good;
    wrongSignature[0] = 'X';
    Bytes eightBit = MakeBmp(8, 2, 8, kDarkFirstPalette, Bytes(16, 0));
    const struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"53 bytes", Bytes(good.begin(), good.begin() + 53)},
        {"not BM", wrongSignature},
        {"rows missing: the header claims more pixels than the file holds",
         Bytes(good.begin(), good.end() - 1)},
        {"a depth other than 1", eightBit},
        {"zero width", OneBitFile(0, 2, true, Bytes(8, 0))},
        {"negative height", OneBitFile(8, -2, true, Bytes(8, 0))},
    };
    holdFeedline();
    EXPECT_EQ(Data1PrintDiskbmpfile(dir_.file("missing.bmp").c_str()), 1);
    EXPECT_EQ(Data1PrintDiskbmpfile(nullptr), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Data1PrintDiskbmpfile(write("bad.bmp", c.file).c_str()), 1);
        expectFeedlineHeld();
    }
}

TEST_F(BitmapBuilders, SetNvbmpRecordsAndListRules) {
    // 16 x 16 dots with only the top-left dot printed: x = 4 (the padded BMP row), y = 2.
    Bytes rows(4 * 16, 0);
    rows[4 * 15] = 0x80; // the last stored row is the top row
    const std::string a = write("a.bmp", OneBitFile(16, 16, false, rows));
    const std::string b = write("b.bmp", OneBitFile(8, 8, false, Bytes(4 * 8, 0)));

    ASSERT_EQ(Data1SetNvbmp(1, a.c_str()), 71); // 3 + 4 + 64
    const Bytes one = Held(71);
    EXPECT_EQ(Bytes(one.begin(), one.begin() + 7), (Bytes{FS, 0x71, 1, 4, 0, 2, 0}));
    // Columns from the left, y bytes each, bit 7 the top dot.
    EXPECT_EQ(one[7], 0x80);
    EXPECT_EQ(Bytes(one.begin() + 8, one.end()), Bytes(63, 0));

    // Paths after the count-th are ignored; a trailing ';' is accepted.
    EXPECT_EQ(Data1SetNvbmp(1, (a + ";" + b).c_str()), 71);
    EXPECT_EQ(Held(71), one);
    EXPECT_EQ(Data1SetNvbmp(1, (a + ";").c_str()), 71);
    ASSERT_EQ(Data1SetNvbmp(2, (a + ";" + b + ";").c_str()), 3 + 68 + 4 + 32);
    EXPECT_EQ(Held(3), (Bytes{FS, 0x71, 2}));
    EXPECT_EQ(Held(75)[71], 4); // b's record: x = 4, y = 1
    EXPECT_EQ(Held(75)[73], 1);

    const struct Case {
        int count;
        std::string list;
        const char* why;
    } refused[] = {
        {3, a + ";" + b, "the third path is empty"},
        {3, a + ";;" + b, "an empty path in the middle"},
        {0, a, "a count of 0"},
        {-1, a, "a negative count"},
        {256, a, "more images than the one-byte count can say"},
        {1, dir_.file("missing.bmp"), "no such file"},
        {1, write("short.bmp", Bytes(53, 'B')), "an unusable file"},
        {1, std::string(1024, 'x'), "a list longer than 1023 characters"},
    };
    holdFeedline();
    for (const Case& c : refused) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Data1SetNvbmp(c.count, c.list.c_str()), -1);
        expectFeedlineHeld();
    }
    EXPECT_EQ(Data1SetNvbmp(1, nullptr), -1);
    expectFeedlineHeld();
}

TEST_F(BitmapBuilders, SetNvbmpBoundsOnImagesAndSets) {
    // 2048 x 256 dots fill a 65536-byte column area exactly; one more row needs 67584 bytes.
    const std::string full = write("full.bmp", AllDark(2048, 256));
    const std::string over = write("over.bmp", AllDark(2048, 257));
    const int record = 4 + 65536;
    ASSERT_EQ(Data1SetNvbmp(1, full.c_str()), 3 + record);
    // Every dot inside the image printed; the column area holds only 1 bits.
    const Bytes held = Held(3 + record);
    EXPECT_EQ(Bytes(held.begin() + 7, held.end()), Bytes(65536, 0xFF));
    EXPECT_EQ(Data1SetNvbmp(1, over.c_str()), -1);

    // Three such images fit the 197632-byte working buffer; a fourth does not.
    const std::string three = full + ";" + full + ";" + full;
    EXPECT_EQ(Data1SetNvbmp(3, three.c_str()), 3 + 3 * record);
    EXPECT_EQ(Data1SetNvbmp(4, (three + ";" + full).c_str()), -1);
    // GetBMPBuffer's own limit: files above 1048576 bytes are refused.
    const std::string big = write("big.bmp", AllDark(2048, 4100));
    EXPECT_EQ(Data1SetNvbmp(1, big.c_str()), -1);
    // PrintDiskbmpfile has no such limit.
    EXPECT_EQ(Data1PrintDiskbmpfile(big.c_str()), 8 + 256 * 4100);
}

} // namespace
