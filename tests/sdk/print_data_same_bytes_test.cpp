// The print data library builds the bytes the SDK sends: the QR module command of a text (apart
// from the size byte, which the library takes as given) and the raster of a 1-bit BMP file.
// This program links the SDK and opens the print data library itself, as an application may.
#include "orvelprintsdk.h"
#include "qrencode/qr_module_command.h"

#include "escpos_bytes.h"
#include "image_fixtures.h"
#include "stand_in_printer.h"
#include "test_files.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class PrintDataSameBytes : public testing::Test {
  protected:
    void SetUp() override {
        library_ = dlopen(ORVEL_LIB_DIR "/liborvelprintdata1.so", RTLD_NOW);
        ASSERT_NE(library_, nullptr);
        get_ = reinterpret_cast<unsigned char* (*)()>(dlsym(library_, "Data1GetPrintDataL"));
        release_ = reinterpret_cast<int (*)()>(dlsym(library_, "Data1Release"));
        SetDevname(2, printer_.path().c_str(), 0);
        ASSERT_EQ(SetInit(), 0);
    }
    void TearDown() override {
        SetClose();
        if (library_ != nullptr) dlclose(library_);
    }
    template <typename Function>
    Function entry(const char* name) {
        return reinterpret_cast<Function>(dlsym(library_, name));
    }
    // The held bytes of a build that returned count, then released.
    Bytes takeBuilt(int count) {
        Bytes bytes;
        if (count > 0) bytes.assign(get_(), get_() + count);
        release_();
        return bytes;
    }
    Bytes sent(size_t count) {
        EXPECT_TRUE(printer_.waitForBytes(count));
        Bytes got = printer_.received();
        printer_.clear();
        return got;
    }

    void* library_ = nullptr;
    unsigned char* (*get_)() = nullptr;
    int (*release_)() = nullptr;
    StandInPrinter printer_;
    TempDir dir_;
};

TEST_F(PrintDataSameBytes, QrcodeApartFromTheSizeByte) {
    auto build = entry<int (*)(const char*, int, int, int)>("Data1PrintQrcode");
    ASSERT_NE(build, nullptr);
    const struct Case {
        std::string text;
        int sizeValue;
        int third;
        int fourth;
    } cases[] = {
        {"HELLO WORLD", 5, 0x33, 1}, // 1-27: both put the value
        {"0123456789", 28, 0, 2},    // the SDK puts 0, the library 28
        {"https://example.com/r?id=42", 200, 300, 1},
        {std::string(600, 'z'), -3, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 30));
        // Both draw the random byte from the process's one C library generator.
        std::srand(11);
        ASSERT_EQ(PrintQrcode(c.text.c_str(), c.sizeValue, c.third, c.fourth), 0);
        std::srand(11);
        const Bytes built = takeBuilt(build(c.text.c_str(), c.sizeValue, c.third, c.fourth));
        ASSERT_GT(built.size(), 8u);
        Bytes expected = sent(built.size());
        expected[3] = static_cast<uint8_t>((c.sizeValue & 0xFF) ^ kQrModuleHeaderMask);
        EXPECT_EQ(Hex(built), Hex(expected));
    }
}

TEST_F(PrintDataSameBytes, DiskbmpfileGivesTheSdksRaster) {
    auto build = entry<int (*)(const char*)>("Data1PrintDiskbmpfile");
    ASSERT_NE(build, nullptr);
    const struct Case {
        const char* what;
        Bytes file;
    } cases[] = {
        {"8 x 2 dark-first",
         MakeBmp(8, 2, 1, kDarkFirstPalette, {0x80, 0, 0, 0, 0x40, 0, 0, 0}, 2)},
        {"8 x 2 light-first, colour count 0",
         MakeBmp(8, 2, 1, kLightFirstPalette, {0x80, 0, 0, 0, 0x40, 0, 0, 0}, 0)},
        {"10 wide light-first, stray bits",
         MakeBmp(10, 2, 1, kLightFirstPalette, {0xC0, 0xFF, 0xFF, 0xFF, 0xC0, 0x40, 0, 0})},
        {"10 wide dark-first, stray bits",
         MakeBmp(10, 2, 1, kDarkFirstPalette, {0xFF, 0x00, 0x00, 0x00, 0xC0, 0x40, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir_.file("picture.bmp");
        WriteFileBytes(path, c.file);
        const Bytes built = takeBuilt(build(path.c_str()));
        ASSERT_GT(built.size(), 8u);
        ASSERT_EQ(PrintDiskbmpfile(path.c_str()), 0);
        EXPECT_EQ(Hex(sent(built.size())), Hex(built));
    }
}

} // namespace
