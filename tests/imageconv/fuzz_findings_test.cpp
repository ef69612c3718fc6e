// Inputs the fuzz targets found faults with, each kept as a case: forged headers whose sizes
// overflow the arithmetic that checks them against the file.
#include "image_fixtures.h"
#include "monobmp.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

struct ForgedBmp {
    const char* what;
    int32_t width;
    int32_t height;
    uint16_t depth;
};

// Rows x height beyond 64 bits, on a file of a few bytes: refused, no overflow on the way.
const ForgedBmp kForged[] = {
    {"32-bit rows of the widest width, many rows", INT32_MAX, 1895854192, 32},
    {"24-bit rows, widest and tallest", INT32_MAX, INT32_MAX, 24},
    {"8-bit rows, widest and tallest", INT32_MAX, INT32_MAX, 8},
};

TEST(FuzzFindings, OneBitBmpConvertRefusesSizesWhoseRowsOverflow) {
    TempDir dir;
    for (const ForgedBmp& bmp : kForged) {
        WriteFileBytes(dir.file("in.bmp"),
                       MakeBmp(bmp.width, bmp.height, bmp.depth, Bytes(1024, 0), Bytes(64, 0x55)));
        testing::internal::CaptureStdout();
        EXPECT_EQ(OneBitBmpConvert(dir.file("in.bmp").c_str(), dir.file("out.bmp").c_str()), 0)
            << bmp.what;
        EXPECT_EQ(OneBitDllOneBitImgConvet(dir.file("in.bmp").c_str(), dir.file("out.bmp").c_str()),
                  0)
            << bmp.what;
        testing::internal::GetCapturedStdout();
    }
}

} // namespace
