// BMP image record: reading 1-, 8-, 24- and 32-bit files into it and writing them back.
#include "bmp_record.h"
#include "bmp_record_fixture.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The readers and writers take mutable paths.
struct Path {
    std::string text;
    char* get() { return text.data(); }
};

// Reads `file` from disk into a fresh record and saves it again; the saved bytes.
Bytes ReadAndSave(const TempDir& dir, const Bytes& file, BmpRecordPtr* keep = nullptr) {
    Path src{dir.file("src.bmp")}, dst{dir.file("dst.bmp")};
    WriteFileBytes(src.text, file);
    BmpRecordPtr rec = NewBmpRecord();
    EXPECT_EQ(readBMP(rec.get(), src.get()), 0);
    EXPECT_EQ(savePicture(rec.get(), dst.get()), 0);
    if (keep != nullptr) *keep = std::move(rec);
    return ReadFileBytes(dst.text);
}

Bytes Header(const Bytes& file) {
    return Bytes(file.begin(), file.begin() + 54);
}
Bytes After(const Bytes& file, size_t offset) {
    return Bytes(file.begin() + offset, file.end());
}

TEST(BmpRecord, TwentyFourBitKeepsHeadersAndPixelsAndFillsRowsWith0x0A) {
    TempDir dir;
    Picture picture = {{0x102030, 0x405060}, {0x708090, 0xA0B0C0}}; // rows of 6 + 2 fill bytes
    Bytes source = Bmp24(picture);
    SetFieldU32(source, kBiSizeImage, 0); // common in files; the writer recomputes it
    SetFieldU32(source, kBfSize, 12345);

    Bytes saved = ReadAndSave(dir, source);

    ASSERT_EQ(saved.size(), 54u + 16u);
    EXPECT_EQ(FieldU32(saved, kBiSizeImage), 16u);
    EXPECT_EQ(FieldU32(saved, kBfSize), 70u);
    EXPECT_EQ(FieldU32(saved, kBfOffBits), 54u);
    EXPECT_EQ(FieldU32(saved, kBiXPelsPerMeter), 2835u); // other fields as read
    EXPECT_EQ(Hex(After(saved, 54)), Hex(Rows24(picture, 0x0A)));
}

TEST(BmpRecord, ThirtyTwoBitIsSavedAsTwentyFourBit) {
    TempDir dir;
    // 3 pixels of blue, green, red, alpha; the alpha bytes must not reach the output.
    Bytes rows = {1, 2, 3, 0x77, 4, 5, 6, 0x77, 7, 8, 9, 0x77};
    Bytes saved = ReadAndSave(dir, BmpFile({32, 3, 1, {}, rows}));

    EXPECT_EQ(FieldU16(saved, kBiBitCount), 24u);
    EXPECT_EQ(FieldU32(saved, kBiSizeImage), 12u);
    EXPECT_EQ(FieldU32(saved, kBfOffBits), 54u);
    EXPECT_EQ(FieldU32(saved, kBfSize), 66u);
    EXPECT_EQ(Hex(After(saved, 54)), Hex(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 0x0A, 0x0A, 0x0A}));
}

TEST(BmpRecord, OneBitPixelsFollowTheColourTable) {
    // Width 10: two data bytes and two fill bytes per row; the source's fill bits and bytes are
    // set and must come out 0.
    const Bytes rows = {0xB3, 0x7F, 0xFF, 0xFF, 0x0F, 0x80, 0xFF, 0xFF};
    const Bytes black = {0, 0, 0, 0}, white = {255, 255, 255, 0};
    struct Case {
        const char* name;
        Bytes table;
        Bytes savedRows;
    } cases[] = {
        // 1. (black, white): white pixels are bit 1, as stored.
        {"black, white", Concat({black, white}), {0xB3, 0x40, 0, 0, 0x0F, 0x80, 0, 0}},
        // 2. (white, black): white pixels are read from bit 0 but written as 1: inverted.
        {"white, black", Concat({white, black}), {0x4C, 0x80, 0, 0, 0xF0, 0x40, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Bytes saved = ReadAndSave(dir, BmpFile({1, 10, 2, c.table, rows}));
        EXPECT_EQ(FieldU32(saved, kBfOffBits), 62u);
        EXPECT_EQ(FieldU32(saved, kBiClrUsed), 0u); // the source says 2
        EXPECT_EQ(FieldU32(saved, kBiSizeImage), 8u);
        EXPECT_EQ(FieldU32(saved, kBfSize), 70u);
        EXPECT_EQ(Hex(Bytes(saved.begin() + 54, saved.begin() + 62)), Hex(c.table));
        EXPECT_EQ(Hex(After(saved, 62)), Hex(c.savedRows));
    }
}

// A table whose entry i is the gray i, except entry 200, which repeats entry 10's colour.
Bytes GrayTableWithDuplicate() {
    Bytes table;
    for (int i = 0; i < 256; ++i) {
        uint8_t v = static_cast<uint8_t>(i == 200 ? 10 : i);
        table.insert(table.end(), {v, v, v, 0});
    }
    return table;
}

TEST(BmpRecord, EightBitWritesTheFirstMatchingIndexAndTheNearestForNewColours) {
    TempDir dir;
    // Width 5: rows of 8 bytes; the 3 fill bytes are written 0 whatever the source held.
    Bytes rows = {0, 7, 255, 128, 200, 0xEE, 0xEE, 0xEE};
    BmpRecordPtr rec;
    Bytes saved = ReadAndSave(dir, BmpFile({8, 5, 1, GrayTableWithDuplicate(), rows}), &rec);

    EXPECT_EQ(FieldU32(saved, kBiSizeImage), 8u);
    EXPECT_EQ(FieldU32(saved, kBfSize), 54u + 1024u + 8u);
    EXPECT_EQ(Hex(After(saved, 54 + 1024)), Hex(Bytes{0, 7, 255, 128, 10, 0, 0, 0}))
        << "index 200 holds the colour of index 10, the lower index is written";

    // Colours in none of the entries, as a resize makes them: the nearest entry, the lower index
    // on a tie (gray 200 is missing; 199 and 201 are equally near).
    rec->pixels[0][0][0] = 101; // (101, 100, 100): nearest to gray 100
    rec->pixels[0][0][1] = rec->pixels[0][0][2] = 100;
    memset(rec->pixels[0][1], 200, 3);
    Path again{dir.file("again.bmp")};
    ASSERT_EQ(savePicture(rec.get(), again.get()), 0);
    Bytes resaved = ReadFileBytes(again.text);
    EXPECT_EQ(resaved.at(54 + 1024 + 0), 100);
    EXPECT_EQ(resaved.at(54 + 1024 + 1), 199);
}

TEST(BmpRecord, SixteenBitReadsHeadersOnlyAndFailsToSave) {
    TempDir dir;
    Path src{dir.file("src.bmp")}, dst{dir.file("dst.bmp")};
    WriteFileBytes(src.text, BmpFile({16, 2, 1, {}, {1, 2, 3, 4}}));
    BmpRecordPtr rec = NewBmpRecord();
    ASSERT_EQ(readBMP(rec.get(), src.get()), 0);
    EXPECT_EQ(rec->infoHeader->biWidth, 2);
    EXPECT_EQ(savePicture(rec.get(), dst.get()), -1);
    EXPECT_FALSE(FileExists(dst.text));
}

TEST(BmpRecord, ReadRefusesFilesItCannotHoldOrThatEndEarly) {
    const Bytes good24 = Bmp24({{0x010203, 0x040506}});
    auto withField = [](Bytes file, size_t offset, uint32_t value) {
        SetFieldU32(file, offset, value);
        return file;
    };
    auto withDepth = [](Bytes file, uint16_t depth) {
        file.at(kBiBitCount) = static_cast<uint8_t>(depth);
        return file;
    };
    // Complete files, refused for their size alone.
    const Bytes wide = Bmp24({std::vector<uint32_t>(4001, 0)});
    const Bytes high = Bmp24(Picture(4001, {0}));
    const Bytes oneBitHeaders = Header(BmpFile({1, 1, 1, {}, {}}));
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        {"not BM", Concat({TextBytes("BA"), After(good24, 2)})},
        {"depth 2", withDepth(good24, 2)},
        {"depth 4", withDepth(good24, 4)},
        {"headers cut short", Bytes(good24.begin(), good24.begin() + 30)},
        {"rows cut short", Bytes(good24.begin(), good24.end() - 1)},
        {"1-bit table cut short", Concat({oneBitHeaders, Bytes(4, 0)})},
        {"wider than the record", wide},
        {"higher than the record", high},
        {"top-down (negative height)", withField(good24, kBiHeight, 0xFFFFFFFF)},
        {"negative width", withField(good24, kBiWidth, 0xFFFFFFFE)},
    };
    TempDir dir;
    const int descriptors = CountOpenDescriptors();
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Path path{dir.file("in.bmp")};
        WriteFileBytes(path.text, c.file);
        BmpRecordPtr rec = NewBmpRecord();
        EXPECT_EQ(readBMP(rec.get(), path.get()), -1);
    }
    EXPECT_EQ(CountOpenDescriptors(), descriptors);

    // The widest picture the record holds is read.
    Path edge{dir.file("edge.bmp")};
    WriteFileBytes(edge.text, Bmp24({std::vector<uint32_t>(4000, 0x0A0B0C)}));
    BmpRecordPtr rec = NewBmpRecord();
    ASSERT_EQ(readBMP(rec.get(), edge.get()), 0);
    EXPECT_EQ(PixelOf(rec.get(), 0, 3999), 0x0A0B0Cu);
}

TEST(BmpRecord, MissingFileSaysOpenFail) {
    TempDir dir;
    Path path{dir.file("missing.bmp")};
    BmpRecordPtr rec = NewBmpRecord();
    testing::internal::CaptureStdout();
    EXPECT_EQ(readBMP(rec.get(), path.get()), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "open fail");
}

TEST(BmpRecord, SaveFailsWithoutADestinationOrAWritableDepth) {
    TempDir dir;
    Path src{dir.file("src.bmp")}, dst{dir.file("dst.bmp")};
    Path nowhere{dir.file("no/such/folder/out.bmp")};
    WriteFileBytes(src.text, Bmp24({{0x010203}}));

    BmpRecordPtr rec = NewBmpRecord();
    ASSERT_EQ(readBMP(rec.get(), src.get()), 0);
    EXPECT_EQ(savePicture(rec.get(), nowhere.get()), -1);

    rec->infoHeader->biBitCount = 4;
    EXPECT_EQ(savePicture(rec.get(), dst.get()), -1);
    EXPECT_FALSE(FileExists(dst.text));

    BmpRecordPtr empty = NewBmpRecord(); // never read: no headers
    EXPECT_EQ(savePicture(empty.get(), dst.get()), -1);
}

// Every depth's rows, at the widths where the 4-byte padding steps, and a forged header's
// widest row, which does not fit 32 bits.
TEST(BmpFormat, RowBytesPadToFourAtEveryDepth) {
    struct Case {
        unsigned depth;
        uint64_t width;
        uint64_t bytes;
    };
    const Case cases[] = {
        {1, 0, 0},
        {1, 1, 4},
        {1, 32, 4},
        {1, 33, 8},
        {2, 16, 4},
        {2, 17, 8},
        {4, 8, 4},
        {4, 9, 8},
        {8, 4, 4},
        {8, 5, 8},
        {16, 2, 4},
        {16, 3, 8},
        {24, 1, 4},
        {24, 4, 12},
        {24, 5, 16},
        {32, 1, 4},
        {32, 3, 12},
        {24, 4000, 12000},
        {32, 0x7FFFFFFF, 8589934588ULL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BmpRowBytes(c.depth, c.width), c.bytes) << c.depth << " bits, " << c.width;
}

// Every field at its offset, little-endian, and read back the same; the two readers stop at a
// file that ends inside their header.
TEST(BmpFormat, HeadersAreLittleEndianFieldByField) {
    const BmpRecordFileHeader file{0x4D42, 0x11223344, 0x5566, 0x7788, 0x99AABBCC};
    const BmpRecordInfoHeader info{40,         -2,   0x01020304, 1,  32,        3,
                                   0x0A0B0C0D, -100, 0x7EDCBA98, 17, 0xF0E0D0C0};
    const Bytes expected = {'B',  'M',  0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 0x88, 0x77, 0xCC,
                            0xBB, 0xAA, 0x99, 40,   0,    0,    0,    0xFE, 0xFF, 0xFF, 0xFF,
                            0x04, 0x03, 0x02, 0x01, 1,    0,    32,   0,    3,    0,    0,
                            0,    0x0D, 0x0C, 0x0B, 0x0A, 0x9C, 0xFF, 0xFF, 0xFF, 0x98, 0xBA,
                            0xDC, 0x7E, 17,   0,    0,    0,    0xC0, 0xD0, 0xE0, 0xF0};
    OwnedFile owned(tmpfile());
    ASSERT_TRUE(owned);
    FILE* f = owned.get();
    ASSERT_TRUE(WriteBmpHeaders(f, file, info));
    Bytes written(expected.size() + 1);
    rewind(f);
    written.resize(fread(written.data(), 1, written.size(), f));
    EXPECT_EQ(written, expected);

    rewind(f);
    BmpRecordFileHeader fileBack{};
    BmpRecordInfoHeader infoBack{};
    ASSERT_TRUE(ReadBmpFileHeader(f, &fileBack));
    ASSERT_TRUE(ReadBmpInfoHeader(f, &infoBack));
    EXPECT_EQ(memcmp(&fileBack, &file, sizeof file), 0);
    EXPECT_EQ(memcmp(&infoBack, &info, sizeof info), 0);
    EXPECT_FALSE(ReadBmpFileHeader(f, &fileBack)); // at the end

    fseek(f, 20, SEEK_SET);
    EXPECT_FALSE(ReadBmpInfoHeader(f, &infoBack)); // 34 bytes left of 40
    EXPECT_EQ(memcmp(&infoBack, &info, sizeof info), 0);
}

} // namespace
