// The print data buffer: results, ownership and replacement of the held item, its hex view and
// the paper feed builder.
#include "orvelprintdata1.h"
#include "print_buffer.h"

#include "escpos_bytes.h"
#include "print_data_held.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace {

// Exactly 2 * count characters: the hex buffer has no room for a terminator (AddressSanitizer
// would report a write past it).
std::string HexView(int count) {
    const char* hex = Data1GetPrintDataA();
    return hex == nullptr ? std::string("(null)") : std::string(hex, hex + 2 * count);
}

TEST(PrintBuffer, FeedlineBytesHexAndProgressLines) {
    testing::internal::CaptureStdout();
    const int result = Data1PrintFeedline(5);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Data1PrintFeedline begin.\nData1PrintFeedline end.\n");
    ASSERT_EQ(result, 3);
    EXPECT_EQ(Held(3), (Bytes{ESC, 0x64, 0x05}));
    EXPECT_EQ(HexView(3), "1B6405");
    // The conversion is repeated on each call and changes nothing else.
    EXPECT_EQ(HexView(3), "1B6405");
    EXPECT_EQ(Held(3), (Bytes{ESC, 0x64, 0x05}));

    // n is the low 8 bits of lines, unchecked.
    struct Case {
        int lines;
        uint8_t n;
    } cases[] = {{300, 0x2C}, {0, 0}, {255, 0xFF}, {-1, 0xFF}};
    for (const Case& c : cases) {
        ASSERT_EQ(Data1PrintFeedline(c.lines), 3) << c.lines;
        EXPECT_EQ(Held(3), (Bytes{ESC, 0x64, c.n})) << c.lines;
    }
}

TEST(PrintBuffer, HexViewTakesBytesUnsigned) {
    Bytes bytes;
    std::string expected;
    const char* digits = "0123456789ABCDEF";
    for (int b = 0x00; b <= 0xFF; ++b) {
        bytes.push_back(static_cast<uint8_t>(b));
        expected += digits[b >> 4];
        expected += digits[b & 15];
    }
    ASSERT_EQ(ReplacePrintData(bytes.data(), 256), 256);
    EXPECT_EQ(Held(256), bytes);
    EXPECT_EQ(HexView(256), expected);
}

TEST(PrintBuffer, ReplacementAndRelease) {
    // Nothing held at first.
    EXPECT_EQ(Data1GetPrintDataL(), nullptr);
    EXPECT_EQ(Data1GetPrintDataA(), nullptr);
    EXPECT_EQ(Data1Release(), 0);

    ASSERT_EQ(Data1PrintFeedline(1), 3);
    const Bytes second = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(ReplacePrintData(second.data(), 8), 8);
    EXPECT_EQ(Held(8), second);
    EXPECT_EQ(HexView(8), "0102030405060708");

    // Twice in a row: 0 both times, nothing held; the hex view touches no released storage.
    EXPECT_EQ(Data1Release(), 0);
    EXPECT_EQ(Data1Release(), 0);
    EXPECT_EQ(Data1GetPrintDataL(), nullptr);
    EXPECT_EQ(Data1GetPrintDataA(), nullptr);

    // A build after a release holds its own item again.
    ASSERT_EQ(Data1PrintFeedline(7), 3);
    EXPECT_EQ(HexView(3), "1B6407");
}

TEST(PrintBuffer, InitalizationResults) {
    ASSERT_EQ(Data1PrintFeedline(9), 3);
    // -1: refused, the held item untouched.
    EXPECT_EQ(Data1Initalization(-1), -1);
    EXPECT_EQ(Held(3), (Bytes{ESC, 0x64, 0x09}));
    EXPECT_EQ(HexView(3), "1B6409");
    // 0: succeeds with an empty item (which Data1Release frees: LeakSanitizer would see it).
    EXPECT_EQ(Data1Initalization(0), 0);
    EXPECT_EQ(HexView(0), "");
    EXPECT_EQ(Data1Release(), 0);
    EXPECT_EQ(Data1GetPrintDataL(), nullptr);
}

TEST(PrintBuffer, ReplaceRefusesSizesAtOrBelowZero) {
    ASSERT_EQ(Data1PrintFeedline(3), 3);
    const unsigned char byte = 0;
    // Both fail with the builders' failure result and leave the held item in place.
    for (int count : {-1, 0}) {
        EXPECT_EQ(ReservePrintData(count), nullptr) << count;
        EXPECT_EQ(ReplacePrintData(&byte, count), -1) << count;
        EXPECT_EQ(Held(3), (Bytes{ESC, 0x64, 0x03})) << count;
    }
}

} // namespace

namespace {

TEST(PrintBufferSymbols, ExportedNamesAndLinkage) {
    void* library = dlopen(ORVEL_LIB_DIR "/liborvelprintdata1.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name :
         {"Data1Release", "Data1GetPrintDataL", "Data1GetPrintDataA", "Data1PrintFeedline",
          "Data1PrintPDF417Bmp", "Data1PrintDataMatrix", "Data1PrintQrcode", "Data1SetNvbmp",
          "Data1PrintDiskbmpfile", "header"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    // The allocation step is exported without C linkage.
    EXPECT_NE(dlsym(library, "_Z18Data1Initalizationi"), nullptr);
    EXPECT_EQ(dlsym(library, "Data1Initalization"), nullptr);
    // So is the library's own BMP reader.
    EXPECT_NE(dlsym(library, "_Z12GetBMPBufferPcPiS0_Ph"), nullptr);
    EXPECT_EQ(dlsym(library, "GetBMPBuffer"), nullptr);
    dlclose(library);
}

} // namespace
