// PrintDiskimgfile with the application's libmonobmp settings. The SDK opens libmonobmp.so from
// its own folder for each picture and closes it again; an application that holds that file
// loaded (dlopened by the same path, or under another name, as a linked application finds it by
// its own name) gets the same instance from the loader, so its dithering and fit width apply.
// The link is a device file that is a regular file, so the capture holds the exact bytes.
#include "escpos_bytes.h"
#include "image_fixtures.h"
#include "orvelprintsdk.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dlfcn.h>
#include <png.h>
#include <unistd.h>

namespace {

const std::string kLibrary = std::string(ORVEL_LIB_DIR) + "/libmonobmp.so";

// The one GS v 0 command of a capture: bytes per row, rows, and the share of printed dots.
struct Raster {
    bool found = false;
    int rowBytes = 0, rows = 0;
    double printedShare = 0;
};

Raster RasterIn(const Bytes& capture) {
    Raster r;
    const Bytes head = {GS, 0x76, 0x30, 0x00};
    auto at = std::search(capture.begin(), capture.end(), head.begin(), head.end());
    if (capture.end() - at < 8) return r;
    const size_t start = static_cast<size_t>(at - capture.begin());
    r.rowBytes = capture[start + 4] | (capture[start + 5] << 8);
    r.rows = capture[start + 6] | (capture[start + 7] << 8);
    const size_t size = static_cast<size_t>(r.rowBytes) * r.rows;
    if (capture.size() - start - 8 < size) return r;
    long printed = 0;
    for (size_t i = 0; i < size; ++i)
        printed += __builtin_popcount(capture[start + 8 + i]);
    r.found = true;
    r.printedShare = static_cast<double>(printed) / (8.0 * size);
    return r;
}

class PictureSettings : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0); // libmonobmp's intermediate file goes here
        // A flat 50% gray photo, wider than 80 mm paper: 1200 x 300.
        WritePng(photo_, 1200, 300, PNG_COLOR_TYPE_RGB, 8, Bytes(size_t{1200} * 300 * 3, 128));
    }
    void TearDown() override { ASSERT_EQ(chdir(previous_), 0); }

    // Prints the photo over a fresh kind-2 link to a regular file and reads the raster back.
    Raster printPhoto() {
        const std::string capture = dir_.file("capture.bin");
        WriteFileBytes(capture, {});
        EXPECT_EQ(SetDevname(ORVEL_LINK_DEVFILE, capture.c_str(), 0), 0);
        EXPECT_EQ(SetInit(), 0);
        EXPECT_EQ(PrintDiskimgfile(photo_.c_str()), 0);
        SetClose();
        return RasterIn(ReadFileBytes(capture));
    }

    TempDir dir_;
    const std::string photo_ = dir_.file("photo.png");
    char previous_[4096];
};

TEST_F(PictureSettings, TheApplicationsLoadedInstanceDecidesDitheringAndFit) {
    const std::string otherName = dir_.file("libmonobmp-linked.so");
    ASSERT_EQ(symlink(kLibrary.c_str(), otherName.c_str()), 0);
    struct Case {
        const char* what;
        std::string path;
    };
    const Case cases[] = {{"dlopened from the SDK's folder", kLibrary},
                          {"loaded under another name for the same file", otherName}};
    for (const Case& c : cases) {
        void* monobmp = dlopen(c.path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(monobmp, nullptr) << c.what << ": " << dlerror();
        auto setDither =
            reinterpret_cast<void (*)(int)>(dlsym(monobmp, "OneBitDllsetDitherMethod"));
        auto setFit = reinterpret_cast<void (*)(unsigned)>(dlsym(monobmp, "OneBitDllsetFitWidth"));
        ASSERT_NE(setDither, nullptr) << c.what;
        ASSERT_NE(setFit, nullptr) << c.what;
        setDither(1); // Floyd-Steinberg
        setFit(576);
        // Twice: the SDK's own open and close of the library leave the settings in place.
        for (int print = 0; print < 2; ++print) {
            const Raster r = printPhoto();
            ASSERT_TRUE(r.found) << c.what;
            EXPECT_EQ(r.rowBytes, 72) << c.what; // 576 dots
            EXPECT_EQ(r.rows, 144) << c.what;    // 300 x 576 / 1200
            EXPECT_NEAR(r.printedShare, 1 - 128.0 / 255, 0.02) << c.what << ", print " << print;
        }
        dlclose(monobmp);
    }
}

TEST_F(PictureSettings, WithoutTheApplicationsInstanceEachPrintStartsFromTheDefaults) {
    // Settings made through a handle closed again are gone with the instance: the photo prints
    // at its own width (1200 dots, rows of 152 bytes) and 128 < 140 thresholds to all black.
    void* monobmp = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(monobmp, nullptr) << dlerror();
    auto setDither = reinterpret_cast<void (*)(int)>(dlsym(monobmp, "OneBitDllsetDitherMethod"));
    ASSERT_NE(setDither, nullptr);
    setDither(1);
    dlclose(monobmp);
    const Raster r = printPhoto();
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.rowBytes, 152);
    EXPECT_EQ(r.rows, 300);
    EXPECT_DOUBLE_EQ(r.printedShare, 1200.0 / (152 * 8)); // every dot of the picture, no padding
}

TEST_F(PictureSettings, AThresholdRaisedByOtsuDoesNotCarryOverToTheNextPrint) {
    // Halves of gray 180 and 250 make Otsu's method raise the threshold to 180 in the instance
    // the SDK loaded; the library must go with the SDK's dlclose, so that gray 160 next prints
    // white at 140, not black at 180.
    Bytes twoLevels;
    for (int x = 0; x < 16; ++x)
        twoLevels.insert(twoLevels.end(), 3, x < 8 ? 180 : 250);
    WritePng(photo_, 16, 1, PNG_COLOR_TYPE_RGB, 8, twoLevels);
    ASSERT_TRUE(printPhoto().found);
    WritePng(photo_, 16, 1, PNG_COLOR_TYPE_RGB, 8, Bytes(16 * 3, 160));
    const Raster r = printPhoto();
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.printedShare, 0.0);
}

} // namespace
