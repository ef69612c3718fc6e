// libmonobmp's row-at-a-time ditherer: the same rows as the conversions' error diffusion,
// unpadded, the threshold at 128, and its refusals.
#include "error_diffusion.h"

#include <monobmp.h>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// The library's ditherer and the reference each live through all six rows of a width, since the
// error left by one row changes the next. Both must therefore see the same rows in the same order
// from the first one.
TEST(DitherRows, DiffusionMatchesTheConversions) {
    std::mt19937 random(20);
    for (int method : {1, 2, 3}) {
        // The widths sit on both sides of a byte edge: 9 dots take 2 bytes in the library's row
        // and 4 in the padded reference, so only the first 2 are compared.
        for (int width : {1, 7, 8, 9, 33, 576}) {
            OneBitDllDither* dither = OneBitDllDitherCreate(method, width);
            ASSERT_NE(dither, nullptr);
            ErrorDiffusion reference(method, width);
            const size_t bytes = (width + 7) / 8;
            std::vector<unsigned char> gray(width), padded((width + 31) / 32 * 4);
            for (int row = 0; row < 6; ++row) {
                for (unsigned char& g : gray)
                    g = static_cast<unsigned char>(random());
                std::vector<unsigned char> out(bytes + 1, 0xEE); // one guard byte
                ASSERT_EQ(OneBitDllDitherRow(dither, gray.data(), out.data()), 1);
                reference.row(gray.data(), padded.data());
                EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + bytes),
                          std::vector<unsigned char>(padded.begin(), padded.begin() + bytes))
                    << "method " << method << ", width " << width << ", row " << row;
                EXPECT_EQ(out[bytes], 0xEE) << "written past the row";
            }
            OneBitDllDitherFree(dither);
        }
    }
}

TEST(DitherRows, ThresholdAt128) {
    const unsigned char gray[10] = {0, 127, 128, 255, 200, 10, 128, 127, 255, 255};
    OneBitDllDither* dither = OneBitDllDitherCreate(DitherThreshold, 10);
    ASSERT_NE(dither, nullptr);
    // Filled with 0xAA, whose low six bits are not all 0, so 0xC0 below shows that the unused bits
    // are cleared and not just left alone.
    unsigned char out[2] = {0xAA, 0xAA};
    ASSERT_EQ(OneBitDllDitherRow(dither, gray, out), 1);
    EXPECT_EQ(out[0], 0x3A); // 0011 1010: 1 = white
    EXPECT_EQ(out[1], 0xC0); // the last two, the six unused bits 0
    OneBitDllDitherFree(dither);
}

TEST(DitherRows, RefusesWhatItCannotDither) {
    struct Case {
        // With method 1, width 65536 is refused while 65535 is accepted below, which pins the
        // upper limit.
        int method, width;
    } refused[] = {{4, 8}, {-1, 8}, {1, 0}, {1, -5}, {1, 65536}};
    for (const Case& c : refused)
        EXPECT_EQ(OneBitDllDitherCreate(c.method, c.width), nullptr) << c.method << " " << c.width;
    // The one-byte buffers are far shorter than this width. That is enough only because each row
    // call below has a null argument and must return 0 before it touches a pixel.
    OneBitDllDither* dither = OneBitDllDitherCreate(1, 65535);
    ASSERT_NE(dither, nullptr);
    unsigned char gray[1] = {0}, out[1] = {0x55};
    EXPECT_EQ(OneBitDllDitherRow(nullptr, gray, out), 0);
    EXPECT_EQ(OneBitDllDitherRow(dither, nullptr, out), 0);
    EXPECT_EQ(OneBitDllDitherRow(dither, gray, nullptr), 0);
    EXPECT_EQ(out[0], 0x55);
    OneBitDllDitherFree(dither);
    OneBitDllDitherFree(nullptr);
}

} // namespace
