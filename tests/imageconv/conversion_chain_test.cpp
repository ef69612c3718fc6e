// The type probe, the conversion chain through its intermediate files, and the resize
// settings.
#include "conversion_settings.h"
#include "image_fixtures.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <png.h>
#include <unistd.h>

namespace {

// Runs in a fresh working directory, where the intermediate files appear.
class ConversionChain : public testing::Test {
  protected:
    // The old directory is saved before the move, because TearDown needs it. A failed assertion
    // here also keeps the test body from running in the wrong directory.
    void SetUp() override {
        ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    }
    // Runs before dir_ is destroyed, so the process has already left that directory by then and
    // the next test starts where this one did.
    void TearDown() override { ASSERT_EQ(chdir(previous_), 0); }
    std::string file(const std::string& name) const { return dir_.file(name); }
    // The two names are fixed, not derived from the source name, so the same check fits every
    // input. It sees them because the working directory is dir_.
    void expectNoIntermediateFiles() const {
        EXPECT_FALSE(FileExists(file("testjpg_Middle.bmp")));
        EXPECT_FALSE(FileExists(file("testPNG_Middle.bmp")));
    }

    TempDir dir_;
    char previous_[4096];
};

TEST(ImageType, FirstAndLastBytes) {
    TempDir dir;
    struct Case {
        const char* what;
        Bytes content;
        int type;
    };
    // Codes: 0 JPEG, 1 PNG, 2 BMP, 3 none of these. JPEG and PNG must match at both ends, so one
    // extra byte gives 3. BMP needs only the leading BM, but three bytes are too few and four are
    // enough.
    const Case cases[] = {
        {"JPEG ending in FF D9", {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 0xFF, 0xD9}, 0},
        {"JPEG ending in FF DB", {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 0xFF, 0xDB}, 0},
        {"JPEG with trailing bytes", {0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xD9, 0x00}, 3},
        {"JPEG start, BM nowhere", {0xFF, 0xD8, 0xFF, 'B', 'M'}, 3},
        {"PNG ending in the IEND CRC", {0x89, 'P', 'N', 'G', 0xAE, 0x42, 0x60, 0x82}, 1},
        {"PNG with bytes after IEND", {0x89, 'P', 'N', 'G', 0xAE, 0x42, 0x60, 0x82, 0}, 3},
        {"BM and anything", {'B', 'M', 0, 0}, 2},
        {"BM and the JPEG end", {'B', 'M', 1, 2, 0xFF, 0xD9}, 2},
        {"three bytes", {'B', 'M', 0}, 3},
        {"empty", {}, 3},
        {"other", {'G', 'I', 'F', '8', '9', 'a'}, 3},
    };
    for (const Case& c : cases) {
        WriteFileBytes(dir.file("probe"), c.content);
        EXPECT_EQ(ImageType(dir.file("probe").c_str()), c.type) << c.what;
    }
    EXPECT_EQ(ImageType(dir.file("missing").c_str()), 3);
}

// A 16 x 2 picture: the left half dark, the right half light.
Bytes HalvesRgb() {
    Bytes s;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 16; ++x) {
            // 10 and 245 lie far from a mid-range threshold, and the edge at x = 8 falls on a JPEG
            // block boundary, so lossy compression cannot flip a dot.
            uint8_t v = x < 8 ? 10 : 245;
            s.insert(s.end(), {v, v, v});
        }
    return s;
}

// Per row, 16 dots fill two bytes, 00 for the dark half and FF for the light one, then two zero
// bytes pad the row to a multiple of four.
const Bytes kHalvesOneBitRows = {0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00};

// Pixels start after 14 bytes of file header, 40 of info header and two 4-byte palette entries:
// 62. A shorter or absent file gives no rows, so a comparison fails instead of reading past the
// end.
Bytes PixelRows(const Bytes& oneBit) {
    return oneBit.size() < 62 ? Bytes() : Bytes(oneBit.begin() + 62, oneBit.end());
}

TEST_F(ConversionChain, JpegAndPngThroughIntermediateFiles) {
    WriteJpeg(file("a.jpg"), 16, 2, 3, HalvesRgb());
    WritePng(file("a.png"), 16, 2, PNG_COLOR_TYPE_RGB, 8, HalvesRgb());
    WriteFileBytes(file("a.bmp"), MakeBmp(16, 2, 24, {}, Rows24(16, 2, [](int x, int) {
                                              uint8_t v = x < 8 ? 10 : 245;
                                              return Bgr{v, v, v};
                                          })));
    for (const char* name : {"a.jpg", "a.png", "a.bmp"}) {
        EXPECT_EQ(OneBitDllOneBitImgConvet(file(name).c_str(), file("out.bmp").c_str()), 1) << name;
        Bytes out = ReadFileBytes(file("out.bmp"));
        EXPECT_EQ(Hex(PixelRows(out)), Hex(kHalvesOneBitRows)) << name;
        expectNoIntermediateFiles();
    }
    // The source is only read.
    EXPECT_EQ(ImageType(file("a.jpg").c_str()), 0);
}

TEST_F(ConversionChain, FailedConversionsReturnZeroAndLeaveNoIntermediateFile) {
    WriteJpeg(file("ok.jpg"), 16, 2, 3, HalvesRgb());
    Bytes jpeg = ReadFileBytes(file("ok.jpg"));
    Bytes corrupt = jpeg;
    // The first four bytes and the end stay intact, so the probe still reports a JPEG and the
    // failure has to come from decoding.
    for (size_t i = 4; i < 60; ++i)
        corrupt[i] = 0x00; // markers ruined, end marker kept
    WriteFileBytes(file("corrupt.jpg"), corrupt);
    Bytes trailing = jpeg;
    // Here the probe itself answers 3, as the file no longer ends in the end marker.
    trailing.push_back(0x00);
    WriteFileBytes(file("trailing.jpg"), trailing);
    WritePng(file("gray.png"), 2, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 255});
    WritePng(file("ok.png"), 16, 2, PNG_COLOR_TYPE_RGB, 8, HalvesRgb());
    Bytes png = ReadFileBytes(file("ok.png"));
    // Byte 30 lies in the checksum of the header chunk: 8 signature bytes, then length, type and
    // 13 data bytes end at 28, and the checksum takes 29 to 32. Both ends still look like a PNG.
    png[30] ^= 0x55; // a damaged chunk
    WriteFileBytes(file("corrupt.png"), png);
    Bytes pngTrailing = ReadFileBytes(file("ok.png"));
    pngTrailing.push_back(0x0A);
    WriteFileBytes(file("trailing.png"), pngTrailing);
    WriteFileBytes(file("depth5.bmp"), MakeBmp(2, 1, 5, {}, Bytes(200, 0)));
    for (const char* name : {"corrupt.jpg", "trailing.jpg", "gray.png", "corrupt.png",
                             "trailing.png", "depth5.bmp", "missing.jpg"}) {
        // Keeps decoder messages out of the test log. Each capture must be ended before the next
        // begins, as googletest allows one at a time.
        testing::internal::CaptureStderr();
        EXPECT_EQ(OneBitDllOneBitImgConvet(file(name).c_str(), file("out.bmp").c_str()), 0) << name;
        testing::internal::GetCapturedStderr();
        expectNoIntermediateFiles();
        // All cases share this output name, so a file left by any earlier case would show up here
        // too.
        EXPECT_FALSE(FileExists(file("out.bmp"))) << name;
    }
}

// The order matters: high.bmp raises the shared threshold to 180, and mid.bmp must not lower it.
// Its left half, 170, would be white at the default 140 and is black only because 180 persists.
TEST_F(ConversionChain, RaisedThresholdStaysForLaterConversions) {
    setGrayAlgorithm(Average);
    auto halves = [&](uint8_t left, uint8_t right) {
        return MakeBmp(16, 1, 24, {}, Rows24(16, 1, [&](int x, int) {
                           uint8_t v = x < 8 ? left : right;
                           return Bgr{v, v, v};
                       }));
    };
    WriteFileBytes(file("high.bmp"), halves(180, 250));
    WriteFileBytes(file("mid.bmp"), halves(170, 250));
    ASSERT_EQ(OneBitDllOneBitImgConvet(file("high.bmp").c_str(), file("o.bmp").c_str()), 1);
    EXPECT_EQ(gThreshHold, 180);
    ASSERT_EQ(OneBitDllOneBitImgConvet(file("mid.bmp").c_str(), file("o.bmp").c_str()), 1);
    EXPECT_EQ(Hex(PixelRows(ReadFileBytes(file("o.bmp")))), "00 FF 00 00"); // 170 < 180
}

TEST(ResizeSettings, FirstMatchingRule) {
    struct State {
        uint32_t w, h;
        double zx, zy;
        unsigned char noResize;
        // Exact comparison of doubles is right because the values are stored, not computed. A
        // stored NaN would equal nothing, itself included.
        bool operator==(const State& o) const {
            return w == o.w && h == o.h && zx == o.zx && zy == o.zy && noResize == o.noResize;
        }
    };
    struct Case {
        const char* what;
        uint32_t w, h;
        double zx, zy;
        bool noResize;
        State after; // starting from {5, 6, 0.5, 0.25, 0}
    };
    const double nan = std::nan("");
    // Rules 2 and 3 need both values of one pair and none of the other. They ignore the flag
    // passed in: sizes clear it, zooms set it only when both are 1. The mixed or partial inputs of
    // rule 4 zero everything and set it.
    const Case cases[] = {
        {"rule 1: the flag alone", 0, 0, 0.0, 0.0, true, {5, 6, 0.5, 0.25, 1}},
        {"rule 2: sizes", 100, 50, 0.0, 0.0, true, {100, 50, 0.0, 0.0, 0}},
        {"rule 3: zooms", 0, 0, 2.0, 0.5, true, {0, 0, 2.0, 0.5, 0}},
        {"rule 3: zooms of exactly 1", 0, 0, 1.0, 1.0, false, {0, 0, 1.0, 1.0, 1}},
        {"rule 3: negative zooms are stored", 0, 0, -1.0, 2.0, false, {0, 0, -1.0, 2.0, 0}},
        {"rule 4: one size only", 100, 0, 0.0, 0.0, false, {0, 0, 0.0, 0.0, 1}},
        {"rule 4: one zoom only", 0, 0, 1.0, 0.0, false, {0, 0, 0.0, 0.0, 1}},
        {"rule 4: sizes and zooms", 10, 10, 1.0, 1.0, false, {0, 0, 0.0, 0.0, 1}},
        {"rule 4: NaN counts as non-zero", 0, 0, nan, 0.0, false, {0, 0, 0.0, 0.0, 1}},
    };
    for (const Case& c : cases) {
        // Non-zero start values tell a setting left alone, as in rule 1, from one written as zero.
        ResizeWidth = 5, ResizeHeight = 6, ResizezoomX = 0.5, ResizezoomY = 0.25, DoNoResizeg = 0;
        OneBitDllResizeBMPSize(c.w, c.h, c.zx, c.zy, c.noResize);
        State now{ResizeWidth, ResizeHeight, ResizezoomX, ResizezoomY, DoNoResizeg};
        EXPECT_TRUE(now == c.after) << c.what;
    }
    // The last case left the flag at 1. Unlike rule 4, this reset clears it as well.
    OneBitDllResizeBMPSize2Zero();
    EXPECT_TRUE((State{ResizeWidth, ResizeHeight, ResizezoomX, ResizezoomY, DoNoResizeg} ==
                 State{0, 0, 0.0, 0.0, 0}));
}

} // namespace
