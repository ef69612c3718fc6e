// Page mode (a page drawn whole and turned by its direction) and rotation mode (lines
// collected and printed turned a quarter clockwise) on the virtual printer.
#include "printed_dots.h"

#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

namespace {

// Feeds byte sequences to the virtual printer and compares the box of printed dots with one worked
// out by hand. The usual probe is a solid cell 12 dots wide and 24 high, whose unequal sides show
// a turn as well as a shift. A barcode is read back by a decoder instead, and a command sent
// outside its mode is looked for in the printer's unknown list.
const Bytes kPage200x100 = {0x11, 0x21, 0x11, 0x23, 0x00, 0xC8, 0x00, 0x64};
// Sizes and positions go high byte first: 00 C8 above is 200 dots wide, 00 0A here is x = 10.
const Bytes kStartAt10x20 = {0x11, 0x24, 0x00, 0x0A, 0x00, 0x14};
const Bytes kPrintPage = {0x11, 0x0C};

TEST(VirtualPrinterPageMode, ThePageIsPrintedWholeTurnedByItsDirection) {
    // The cell at (10, 20) covers x 10 to 22 and y 20 to 44 on the unturned page. Direction 1
    // measures x up from the bottom, so 100 - 22 = 78 and 100 - 10 = 90 become top and bottom.
    // Direction 2 takes both axes from the far edges: 200 - 22 = 178, 100 - 44 = 56.
    struct Case {
        const char* what;
        Bytes direction;
        DotBox box;
    } cases[] = {
        {"no direction: left to right", {}, {10, 20, 22, 44}},
        {"direction 0", {0x11, 0x25, 0}, {10, 20, 22, 44}},
        {"direction 1: bottom to top", {0x11, 0x25, 1}, {20, 78, 44, 90}},
        {"direction 2: right to left", {0x11, 0x25, 2}, {178, 56, 190, 80}},
        {"direction 3: top to bottom", {0x11, 0x25, 3}, {156, 10, 180, 22}},
    };
    for (const Case& c : cases) {
        const std::vector<DotSurface> receipts = PrintReceipts(
            Concat({kPage200x100, c.direction, kStartAt10x20, SolidCell(), kPrintPage}));
        ASSERT_EQ(receipts.size(), 1u) << c.what;
        EXPECT_EQ(receipts[0].height(), 100) << c.what << ": the page height is fed";
        EXPECT_EQ(PrintedBox(receipts[0]), c.box) << c.what;
    }
}

TEST(VirtualPrinterPageMode, LeavingWithoutPrintingDropsThePage) {
    // 11 22 drops the unprinted page; text after it prints in standard mode at the top.
    std::vector<DotSurface> receipts =
        PrintReceipts(Concat({kPage200x100, SolidCell(), {0x11, 0x22}}));
    EXPECT_TRUE(receipts.empty());
    receipts =
        PrintReceipts(Concat({kPage200x100, SolidCell(), {0x11, 0x22, ESC, 'a', 2}, SolidCell()}));
    ASSERT_EQ(receipts.size(), 1u);
    // Right-aligned at 576 - 12 = 564, and top 0 shows that the dropped page fed no paper.
    EXPECT_EQ(PrintedBox(receipts[0]), (DotBox{564, 0, 576, 24}));
    // 11 21 alone opens the largest page, 576 x 640.
    receipts = PrintReceipts(Concat({{0x11, 0x21}, SolidCell(), kPrintPage}));
    ASSERT_EQ(receipts.size(), 1u);
    EXPECT_EQ(receipts[0].height(), 640);
}

TEST(VirtualPrinterRotationMode, LinesArePrintedTurnedClockwise) {
    // Turned, a cell is 24 wide and 12 high. A left space of 2 moves it 16 dots, 8 for each unit.
    // Two lines take 24 + 6 + 24 = 54 dots, as lines are 30 apart, with the first at x 30 to 54.
    struct Case {
        const char* what;
        Bytes bytes;
        DotBox box;
    } cases[] = {
        {"one cell", Concat({{0x13, 'D'}, SolidCell(), {0x0B}}), {0, 0, 24, 12}},
        {"left space 2", Concat({{0x13, 'D', 0x13, 'v', 2}, SolidCell(), {0x0B}}), {16, 0, 40, 12}},
        {"two lines, the first rightmost",
         Concat({{0x13, 'D'}, SolidCell(), {LF}, SolidCell(), {0x0B}}),
         {0, 0, 54, 12}},
    };
    for (const Case& c : cases) {
        VirtualPrinter printer;
        const std::vector<DotSurface> receipts = PrintReceipts(c.bytes, &printer);
        EXPECT_TRUE(printer.unknown().empty()) << c.what;
        ASSERT_EQ(receipts.size(), 1u) << c.what;
        EXPECT_EQ(PrintedBox(receipts[0]), c.box) << c.what;
    }
    // The box alone would also fit two lines without a gap, so single dots are checked as well.
    const std::vector<DotSurface> twoLines =
        PrintReceipts(Concat({{0x13, 'D'}, SolidCell(), {LF}, SolidCell(), {0x0B}}));
    EXPECT_TRUE(twoLines.at(0).Dot(53, 0));
    EXPECT_FALSE(twoLines.at(0).Dot(27, 0)) << "the line gap";
}

TEST(VirtualPrinterRotationMode, BarcodeLinesDecodeAndNeedTheMode) {
    // CODE128 of 12345 as rotation mode packs it: 89 then digit pairs, 88 then the odd digit.
    const Bytes barcode = {ESC, 'b', 0, 2, 5, 2, 0x89, 12, 34, 0x88, '5', 0x03};
    VirtualPrinter printer;
    const std::vector<DotSurface> receipts =
        PrintReceipts(Concat({{0x13, 'D'}, barcode, {0x0B}}), &printer);
    EXPECT_TRUE(printer.unknown().empty());
    ASSERT_EQ(receipts.size(), 1u);
    EXPECT_EQ(PrintedBox(receipts[0]).right, 40) << "height 5 of 8 dots, turned across the paper";
    EXPECT_EQ(DecodeReceiptText(receipts[0], ZXing::BarcodeFormat::Code128), "12345");

    VirtualPrinter outside;
    outside.Feed(barcode);
    ASSERT_FALSE(outside.unknown().empty());
    // The entry holds just the two command bytes, without the parameters that rotation mode would
    // have read after them.
    EXPECT_EQ(outside.unknown()[0].bytes, (Bytes{ESC, 'b'}));
}

} // namespace
