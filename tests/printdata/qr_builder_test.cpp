// The QR builder: the QR module command with the size byte taken as given, read back with both
// masks undone and decoded by a real decoder, and encoding failures that keep the previous item.
#include "orvelprintdata1.h"
#include "qrencode/qr_module_command.h"

#include "escpos_bytes.h"
#include "print_data_held.h"
#include "symbol_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(QrBuilder, CommandFieldsAndDecodedSymbol) {
    std::string everyByte;
    for (int b = 1; b <= 0xFF; ++b)
        everyByte += static_cast<char>(b);
    const struct Case {
        std::string text;
        int sizeValue;
        int third;
        int fourth;
        int symbolSize;
    } cases[] = {
        {"HELLO WORLD", 28, 0x33, 1, 21}, // version 1: B = 3, N = 71
        {"0123456789", 200, 0, 2, 21},    // size byte kept whatever its value
        {"https://example.com/r?id=42", 0, 300, 0, 29},
        {everyByte, 27, -1, 1, 0},              // 8-bit data, bytes taken unsigned
        {std::string(2331, 'a'), 7, 5, 1, 177}, // version 40: seven padding bits per row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 30) + " (" + std::to_string(c.text.size()) + " bytes)");
        const int count = Data1PrintQrcode(c.text.c_str(), c.sizeValue, c.third, c.fourth);
        ASSERT_GT(count, 0);
        QrModuleCommand command;
        ASSERT_TRUE(ParseQrModuleCommand(Data1GetPrintDataL(), count, &command));
        const int s = command.symbolSize;
        if (c.symbolSize != 0) {
            EXPECT_EQ(s, c.symbolSize);
        }
        EXPECT_EQ(count, 8 + s * QrModuleRowBytes(s));
        EXPECT_EQ(command.fields.size, static_cast<unsigned char>(c.sizeValue & 0xFF));
        EXPECT_EQ(command.fields.third, static_cast<unsigned char>(c.third & 0xFF));
        EXPECT_EQ(command.fields.lastOne, c.fourth == 1);
        for (int y = 0; y < s; ++y)
            for (int x = s; x < 8 * QrModuleRowBytes(s); ++x)
                ASSERT_FALSE(command.Dark(x, y)) << "padding bit " << x << " of row " << y;
        const auto decoded =
            DecodeSymbol(RenderModules(
                             s, s, [&](int x, int y) { return command.Dark(x, y); }, 1, 4),
                         SymbolKind::kQrCode);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, TextBytes(c.text));
    }
}

TEST(QrBuilder, EncodingFailuresKeepThePreviousItem) {
    const std::string tooLong(2332, 'a'); // one byte more than version 40 holds at level M
    ASSERT_EQ(Data1PrintFeedline(7), 3);
    const unsigned char* held = Data1GetPrintDataL();
    for (const char* text : {"", tooLong.c_str(), static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(Data1PrintQrcode(text, 1, 0, 0), -1);
        EXPECT_EQ(Data1GetPrintDataL(), held);
        EXPECT_EQ(Held(3), (Bytes{ESC, 0x64, 0x07}));
    }
}

TEST(QrBuilder, TextLongerThanAnySymbolIsNotReadToItsEnd) {
    // 7089 digits fill the largest symbol; the text is measured no further than one byte past
    // that, so a longer one is refused without being read whole (the buffer has no terminating
    // zero: AddressSanitizer reports a read past it).
    const std::vector<char> unterminated(7090, '1');
    EXPECT_EQ(Data1PrintQrcode(unterminated.data(), 1, 0, 0), -1);
}

} // namespace
