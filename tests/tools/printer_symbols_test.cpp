// Pictures and symbols on the virtual printer: GS v 0 rasters dot for dot, non-volatile images,
// linear barcodes, printer-side QR and PDF417, and the QR module command, each read back by a
// real decoder where it is a symbol.
#include "printed_dots.h"

#include <ZXing/ReadBarcode.h>
#include <functional>
#include <gtest/gtest.h>

#include <string>

#if __has_include("qrencode/qr_module_command.h")
#include "qrencode/qr_module_command.h"
// Sends picture, barcode and symbol commands to a virtual printer and checks the paper that comes
// out. Rasters and stored images are compared by their exact list of printed dots, while barcodes
// and printer-side symbols go through a decoder, so those checks do not depend on the exact module
// layout. Barcode data that is refused must leave no paper and show up in the printer's unknown
// list. This macro is set only where the header with the QR module command's mask constants
// exists, and the test that needs them is compiled only then.
#define ORVEL_HAS_QR_MODULE_MASKS 1
#endif

namespace {

using Dots = std::vector<std::pair<int, int>>;

// Both sizes go low byte first with the high byte fixed at 0, so a picture holds at most 255 bytes
// a row and 255 rows. The caller must pass rowBytes times rows bytes of data, as the length is not
// checked here.
Bytes Raster(uint8_t mode, uint8_t rowBytes, uint8_t rows, const Bytes& data) {
    return Concat({{GS, 'v', '0', mode, rowBytes, 0, rows, 0}, data});
}

TEST(VirtualPrinterRaster, GsV0PrintsDotForDotInEveryScale) {
    // Positions follow from the bits: 0x41 in the second byte of a row sets bits 6 and 0, so x is
    // 8 + 1 = 9 and 8 + 7 = 15. Centring 8 dots on 576 starts at (576 - 8) / 2 = 284, and a margin
    // of 10 puts bit 0 at 10 + 7 = 17. The mode may also be sent as a digit, as '2' is.
    struct Case {
        const char* what;
        Bytes bytes;
        // Listed row by row and left to right, the order in which PrintedDots finds them, since
        // the lists are compared element by element.
        Dots dots;
    } cases[] = {
        // Rows top first, bit 7 the leftmost dot, 1 printed.
        {"normal", Raster(0, 1, 2, {0x80, 0x01}), {{0, 0}, {7, 1}}},
        {"two bytes a row", Raster(0, 2, 1, {0x00, 0x41}), {{9, 0}, {15, 0}}},
        {"double width", Raster(1, 1, 1, {0x80}), {{0, 0}, {1, 0}}},
        {"double height", Raster('2', 1, 1, {0x80}), {{0, 0}, {0, 1}}},
        {"quadruple", Raster(3, 1, 1, {0x01}), {{14, 0}, {15, 0}, {14, 1}, {15, 1}}},
        {"centred", Concat({{ESC, 'a', 1}, Raster(0, 1, 1, {0x80})}), {{284, 0}}},
        {"after the margin", Concat({{GS, 'L', 10, 0}, Raster(0, 1, 1, {0x01})}), {{17, 0}}},
    };
    for (const Case& c : cases) {
        const std::vector<DotSurface> receipts = PrintReceipts(c.bytes);
        ASSERT_EQ(receipts.size(), 1u) << c.what;
        EXPECT_EQ(PrintedDots(receipts[0]), c.dots) << c.what;
    }
}

TEST(VirtualPrinterRaster, TextBeforeAPictureIsPrintedAboveIt) {
    const std::vector<DotSurface> receipts =
        PrintReceipts(Concat({SolidCell(), Raster(0, 1, 1, {0x80}), SolidCell(), {LF}}));
    const DotSurface& paper = receipts.at(0);
    // The first cell fills rows 0 to 23, the picture row 24 and the second cell rows 25 to 48, so
    // the bottom is 49. A picture that ends an open line moves on by the 24 dots of the text, not
    // by a 30-dot line feed.
    EXPECT_EQ(PrintedBox(paper), (DotBox{0, 0, 12, 49}));
    EXPECT_TRUE(paper.Dot(0, 24)) << "the picture row right under the first line";
    EXPECT_FALSE(paper.Dot(1, 24));
    EXPECT_EQ(paper.height(), 55) << "1 + 24 + a 30-dot line feed";
}

TEST(VirtualPrinterRaster, NvImagesAreStoredInColumnsAndPrintedByNumber) {
    // One image 8 x 8 dots: column 0 has its top dot, column 7 its bottom dot.
    const Bytes define = {FS, 'q', 1, 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0, 0x01};
    // Each data byte is one column of 8 dots with bit 7 on top. Quadruple size turns dot (7, 7)
    // into the four dots from (14, 14) to (15, 15). Image 2 is not defined, yet the command is
    // understood: nothing prints and nothing is listed as unknown.
    struct Case {
        const char* what;
        Bytes print;
        Dots dots;
    } cases[] = {
        {"FS p 1 0", {FS, 'p', 1, 0}, {{0, 0}, {7, 7}}},
        {"FS p 1 30", {FS, 'p', 1, 0x30}, {{0, 0}, {7, 7}}},
        {"FS p 1 3 quadruple",
         {FS, 'p', 1, 3},
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {14, 14}, {15, 14}, {14, 15}, {15, 15}}},
        {"FS p 2 0: nothing stored there", {FS, 'p', 2, 0}, {}},
    };
    for (const Case& c : cases) {
        VirtualPrinter printer;
        const std::vector<DotSurface> receipts = PrintReceipts(Concat({define, c.print}), &printer);
        EXPECT_TRUE(printer.unknown().empty()) << c.what;
        EXPECT_EQ(receipts.empty() ? Dots{} : PrintedDots(receipts[0]), c.dots) << c.what;
    }
    // The images outlive a cut and ESC @.
    EXPECT_EQ(
        PrintReceipts(Concat({define, {FS, 'p', 1, 0, ESC, 'i', ESC, '@', FS, 'p', 1, 0}})).size(),
        2u);
}

TEST(VirtualPrinterBarcodes, GsKSymbolsDecodeToTheirData) {
    using ZXing::BarcodeFormat;
    const Bytes head = {GS, 'w', 2, GS, 'h', 60};
    // Symbologies 0 to 5 take text ended by a zero byte, while 0x46, 0x48 and 0x49 take a length
    // first: 7 counts '{', 'C', 12, 34, '{', 'B' and '5'. For EAN-13 the printer adds the check
    // digit: 123456789012 sums to 26 + 3 x 22 = 92, so 8 follows to reach 100.
    struct Case {
        Bytes command;
        BarcodeFormat format;
        std::string text;
    } cases[] = {
        // CODE128 as the SDK packs 12345: code set C pairs, then code set B.
        {{GS, 'k', 0x49, 7, '{', 'C', 12, 34, '{', 'B', '5'}, BarcodeFormat::Code128, "12345"},
        {{GS, 'k', 0x49, 5, '{', 'B', 'A', 'B', '1'}, BarcodeFormat::Code128, "AB1"},
        {{GS, 'k', 0x48, 3, 'A', 'B', 'C'}, BarcodeFormat::Code93, "ABC"},
        {Concat({{GS, 'k', 0}, TextBytes("01234567890"), {0}}), BarcodeFormat::UPCA,
         "012345678905"},
        // UPC-E from the UPC-A form the SDK sends: 0 12000 00345 suppresses to 0 123450.
        {Concat({{GS, 'k', 1}, TextBytes("01200000345"), {0}}), BarcodeFormat::UPCE, "01234505"},
        // 0 34000 00005: manufacturer ending 000 keeps three product digits.
        {Concat({{GS, 'k', 1}, TextBytes("03400000005"), {0}}), BarcodeFormat::UPCE, "03400500"},
        {Concat({{GS, 'k', 2}, TextBytes("123456789012"), {0}}), BarcodeFormat::EAN13,
         "1234567890128"},
        {Concat({{GS, 'k', 3}, TextBytes("1234567"), {0}}), BarcodeFormat::EAN8, "12345670"},
        {Concat({{GS, 'k', 4}, TextBytes("ABC-12"), {0}}), BarcodeFormat::Code39, "ABC-12"},
        {Concat({{GS, 'k', 5}, TextBytes("12345678"), {0}}), BarcodeFormat::ITF, "12345678"},
        {Concat({{GS, 'k', 0x46, 6}, TextBytes("123456")}), BarcodeFormat::ITF, "123456"},
    };
    for (const Case& c : cases) {
        VirtualPrinter printer;
        const std::vector<DotSurface> receipts = PrintReceipts(Concat({head, c.command}), &printer);
        EXPECT_TRUE(printer.unknown().empty()) << Hex(c.command);
        ASSERT_EQ(receipts.size(), 1u) << Hex(c.command);
        EXPECT_EQ(DecodeReceiptText(receipts[0], c.format), c.text) << Hex(c.command);
        EXPECT_EQ(PrintedBox(receipts[0]).bottom, 60) << "bar height from GS h";
    }
}

TEST(VirtualPrinterBarcodes, HriTextGoesAboveBelowOrBoth) {
    const Bytes code93 = {GS, 'w', 2, GS, 'h', 50, GS, 'k', 0x48, 3, 'A', 'B', 'C'};
    // Indexed by the GS H value: 0 prints no text, 1 and 2 add one 24-dot row and 3 adds two,
    // giving 50, 74, 74 and 98.
    const int heights[4] = {50, 50 + 24, 50 + 24, 50 + 24 + 24}; // font A cells
    for (uint8_t position = 0; position < 4; ++position) {
        const std::vector<DotSurface> receipts =
            PrintReceipts(Concat({{GS, 'H', position}, code93}));
        EXPECT_EQ(receipts.at(0).height(), heights[position]) << "GS H " << int(position);
    }
    // The text is centred on the bars, which start at the left edge.
    const DotSurface paper = PrintReceipts(Concat({{GS, 'H', 2}, code93})).at(0);
    // Value 2 puts the text under the bars, so rows 0 to 49 hold bars alone and rows 50 to 73 text
    // alone.
    const DotBox barBox = PrintedBoxInRows(paper, 0, 50), textBox = PrintedBoxInRows(paper, 50, 74);
    EXPECT_EQ(barBox.left, 0);
    EXPECT_NEAR((textBox.left + textBox.right) / 2.0, (barBox.left + barBox.right) / 2.0, 6.0);
}

TEST(VirtualPrinterBarcodes, DataTheSymbologyRefusesIsListedNotDrawn) {
    const Bytes cases[] = {
        Concat({{GS, 'k', 2}, TextBytes("12345"), {0}}),        // EAN-13 with five digits
        Concat({{GS, 'k', 7}, TextBytes("123456789012"), {0}}), // no symbology 7 in GS k
        Concat({{GS, 'k', 1}, TextBytes("01234567890"), {0}}),  // UPC-A that does not suppress
        {GS, 'k', 0x30},                                        // no such symbology
    };
    for (const Bytes& command : cases) {
        VirtualPrinter printer;
        EXPECT_TRUE(PrintReceipts(command, &printer).empty()) << Hex(command);
        // A single entry at offset 0 shows that the command was taken in as a whole, with its data
        // bytes neither printed as text nor listed as further unknown sequences.
        ASSERT_EQ(printer.unknown().size(), 1u) << Hex(command);
        EXPECT_EQ(printer.unknown()[0].offset, 0u);
    }
}

TEST(VirtualPrinterSymbols, PrinterSideQrAndPdf417Decode) {
    // The length before the text goes high byte first, 0 then 11 for the eleven characters, unlike
    // the sizes of GS v 0.
    const Bytes qr = Concat({{0x13, 'P', 'H', 1, 1, 0x13, 'P', 'H', 2, 1, 0x13, 'P', 'H', 3, 4},
                             {0x13, 'P', 'H', 4, 1, 0, 11},
                             TextBytes("HELLO QR 42"),
                             {0x13, 'P', 'H', 5}});
    VirtualPrinter printer;
    std::vector<DotSurface> receipts = PrintReceipts(qr, &printer);
    EXPECT_TRUE(printer.unknown().empty());
    ASSERT_EQ(receipts.size(), 1u);
    EXPECT_EQ(DecodeSymbol(ReceiptPicture(receipts[0]), SymbolKind::kQrCode),
              TextBytes("HELLO QR 42"));
    const int oneSymbol = receipts[0].height();
    EXPECT_EQ(oneSymbol % 4, 0) << "4 dots per module";

    // 13 0C prints the stored symbol once more.
    receipts = PrintReceipts(Concat({qr, {0x13, 0x0C}}));
    EXPECT_EQ(receipts.at(0).height(), 2 * oneSymbol);

    const Bytes pdf417 =
        Concat({{GS, 'w', 2, GS, 'h', 3, GS, 'k', 0x4C, 0, 0, 14}, TextBytes("PDF417 ON 80MM")});
    receipts = PrintReceipts(pdf417);
    ASSERT_EQ(receipts.size(), 1u);
    EXPECT_EQ(DecodeSymbol(ReceiptPicture(receipts[0]), SymbolKind::kPdf417),
              TextBytes("PDF417 ON 80MM"));
}

#ifdef ORVEL_HAS_QR_MODULE_MASKS
// A 21-module command by hand: header fields and rows masked as the command defines.
Bytes QrModuleCommandFor(const std::function<bool(int, int)>& dark, uint8_t random, uint8_t size) {
    // 21 modules need 3 bytes a row, and the last 3 of those 24 bits lie past the symbol and stay
    // 0. The header carries the padded width, 24, beside the module count.
    const int modules = 21, rowBytes = 3;
    Bytes command = {0x13,
                     'R',
                     random,
                     uint8_t(size ^ kQrModuleHeaderMask),
                     uint8_t(24 ^ kQrModuleHeaderMask),
                     uint8_t(modules ^ kQrModuleHeaderMask),
                     uint8_t(0 ^ kQrModuleHeaderMask)};
    for (int y = 0; y < modules; ++y)
        for (int k = 0; k < rowBytes; ++k) {
            uint8_t byte = 0;
            for (int b = 0; b < 8; ++b)
                if (8 * k + b < modules && dark(8 * k + b, y)) byte |= uint8_t(0x80 >> b);
            // Counts data bytes only, without the 7 header bytes, and is taken before the new byte
            // is added. The random byte picks the phase of the mask: one byte in each period is
            // masked, the first at index random % kQrModuleMaskPeriod.
            const size_t index = command.size() - 7;
            if (int(index % kQrModuleMaskPeriod) == random % kQrModuleMaskPeriod)
                byte ^= kQrModuleDataMask;
            command.push_back(byte);
        }
    command.push_back(0);
    return command;
}

TEST(VirtualPrinterSymbols, QrModuleCommandIsUnmaskedModuleForModule) {
    // Column 20 breaks a symmetry. 7x + 3y and 3x + 7y add up to 10(x + y), so both are multiples
    // of 5 or neither is, and without that column a picture with x and y swapped would pass too.
    auto dark = [](int x, int y) { return (x * 7 + y * 3) % 5 == 0 || x == 20; };
    for (uint8_t random : {0, 3, 9, 254}) {
        VirtualPrinter printer;
        const std::vector<DotSurface> receipts =
            PrintReceipts(QrModuleCommandFor(dark, random, 2), &printer);
        EXPECT_TRUE(printer.unknown().empty());
        ASSERT_EQ(receipts.size(), 1u);
        const DotSurface& paper = receipts[0];
        ASSERT_EQ(paper.height(), 42);
        // At size 2 a module is 2 x 2 dots, and the top left dot of each is read.
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 21; ++x)
                ASSERT_EQ(paper.Dot(2 * x, 2 * y), dark(x, y))
                    << "r " << int(random) << " module " << x << "," << y;
    }
    // A random byte of FF, or a width byte that does not match S, is not this command.
    Bytes bad = QrModuleCommandFor(dark, 255, 2);
    VirtualPrinter printer;
    printer.Feed(bad);
    EXPECT_FALSE(printer.unknown().empty());
}
#endif

} // namespace
