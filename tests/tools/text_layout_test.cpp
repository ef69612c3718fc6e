// Where the virtual printer puts text: cells, sizes, alignment, margins, spacing, tabs, feeds
// and the line-wide modes. A reverse-printed space is a solid cell, so the boxes are exact.
#include "code_pages.h"
#include "font_cells.h"
#include "printed_dots.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// One row of the placement table: the label shown on failure, the bytes sent, and the box that
// must enclose the printed dots. The box reads left, top, right, bottom, with right and bottom one
// past the last dot, so a 12 x 24 cell at the origin is {0, 0, 12, 24}.
struct PlacementCase {
    const char* what;
    Bytes bytes;
    DotBox box;
};

TEST(VirtualPrinterText, CellsLandWhereTheCommandsPutThem) {
    const Bytes cell = SolidCell();
    // Plain spaces print no dots, so they move the position without touching the measured box. 48
    // x 12 and 64 x 9 both come to 576, the full line, which pushes the next cell down to the
    // second line at y = 30.
    const Bytes spaces48(48, ' ');
    const Bytes spaces64(64, ' ');
    // Centring gives (576 - 12) / 2 = 282, and with a margin of 100 it gives 100 + (476 - 12) / 2
    // = 332. Tab column 8 lies at 8 x 12 = 96. Two-byte spacing adds up to 2 + 24 + 3 = 29 dots. A
    // double-height line feeds 48 instead of 30, so the cell after it ends at 48 + 24 = 72. Turned
    // upside down, the underline at rows 22 and 23 on the left appears at rows 0 and 1 on the
    // right.
    const PlacementCase cases[] = {
        {"font A cell 12 x 24", cell, {0, 0, 12, 24}},
        {"ESC a 1 centres in 576", Concat({{ESC, 'a', 1}, cell}), {282, 0, 294, 24}},
        {"ESC a 2 right", Concat({{ESC, 'a', '2'}, cell}), {564, 0, 576, 24}},
        {"family right 1B 61 0A", Concat({{ESC, 'a', 0x0A}, cell}), {564, 0, 576, 24}},
        {"family left 1B 61 08", Concat({{ESC, 'a', 2, ESC, 'a', 0x08}, cell}), {0, 0, 12, 24}},
        {"GS ! 11 doubles both", Concat({{GS, '!', 0x11}, cell}), {0, 0, 24, 48}},
        {"GS ! 70 eight wide", Concat({{GS, '!', 0x70}, cell}), {0, 0, 96, 24}},
        {"ESC ! 30 doubles both", Concat({{ESC, '!', 0x30}, cell}), {0, 0, 24, 48}},
        {"ESC ! 01 font B 9 x 17", Concat({{ESC, '!', 0x01}, cell}), {0, 0, 9, 17}},
        {"ESC @ resets size", Concat({{GS, '!', 0x33, ESC, '@'}, cell}), {0, 0, 12, 24}},
        {"GS L 100 left margin", Concat({{GS, 'L', 100, 0}, cell}), {100, 0, 112, 24}},
        {"margin and right alignment",
         Concat({{GS, 'L', 100, 0, ESC, 'a', 2}, cell}),
         {564, 0, 576, 24}},
        {"margin and centre", Concat({{GS, 'L', 100, 0, ESC, 'a', 1}, cell}), {332, 0, 344, 24}},
        {"ESC SP 3 widens the cell", Concat({{ESC, ' ', 3}, cell}), {0, 0, 15, 24}},
        {"HT to the default column 8", Concat({{HT}, cell}), {96, 0, 108, 24}},
        {"ESC D 2 sets a tab", Concat({{ESC, 'D', 2, 0, HT}, cell}), {24, 0, 36, 24}},
        {"LF feeds 30 dots", Concat({{LF}, cell}), {0, 30, 12, 54}},
        {"ESC 3 50 line spacing", Concat({{ESC, '3', 50, LF}, cell}), {0, 50, 12, 74}},
        {"ESC J 10 feeds 10 dots", Concat({{ESC, 'J', 10}, cell}), {0, 10, 12, 34}},
        {"ESC d 2 feeds 2 lines", Concat({{ESC, 'd', 2}, cell}), {0, 60, 12, 84}},
        {"a tall line feeds its height",
         Concat({{GS, '!', 0x01}, cell, {LF, GS, '!', 0}, cell}),
         {0, 0, 12, 72}},
        {"48 cells fill a font A line", Concat({spaces48, cell}), {0, 30, 12, 54}},
        {"64 cells fill a font B line", Concat({{ESC, '!', 1}, spaces64, cell}), {0, 30, 9, 47}},
        {"ESC V 1 turns the cell", Concat({{ESC, 'V', 1}, cell}), {0, 0, 24, 12}},
        {"ESC - 1 underline one dot", {ESC, '-', 1, ' '}, {0, 23, 12, 24}},
        {"ESC - 2 underline two dots", {ESC, '-', 2, ' '}, {0, 22, 12, 24}},
        {"ESC ! 80 underline", {ESC, '!', 0x80, ' '}, {0, 23, 12, 24}},
        {"ESC { 1 turns the line", {ESC, '{', 1, ESC, '-', 2, ' '}, {564, 0, 576, 2}},
        {"FS & two-byte cell 24 x 24", Concat({{FS, '&', GS, 'B', 1, 0xD6, 0xD0}}), {0, 0, 24, 24}},
        {"FS ! 04 doubles two-byte width",
         Concat({{FS, '&', FS, '!', 0x04, GS, 'B', 1, 0xD6, 0xD0}}),
         {0, 0, 48, 24}},
        {"FS S 2 3 two-byte spacing",
         Concat({{FS, '&', FS, 'S', 2, 3, GS, 'B', 1, 0xD6, 0xD0}}),
         {0, 0, 29, 24}},
        {"FS . leaves two-byte mode",
         Concat({{FS, '&', FS, '.', GS, 'B', 1, 0xD6}}),
         {0, 0, 12, 24}},
    };
    for (const PlacementCase& c : cases) {
        const std::vector<DotSurface> receipts = PrintReceipts(c.bytes);
        // ASSERT leaves the whole test, since receipts[0] might not exist; a wrong box only fails
        // its own row and the loop goes on.
        ASSERT_EQ(receipts.size(), 1u) << c.what;
        EXPECT_EQ(PrintedBox(receipts[0]), c.box) << c.what;
    }
}

// ESC y 2 makes ESC G a bare two-byte command and ESC H a known one. Without it ESC G takes a
// parameter byte and ESC H is listed as unknown. Each dialect gets its own printer, because the
// choice stays in force for later commands.
TEST(VirtualPrinterText, BoldDialectDecidesWhetherEscGTakesAParameter) {
    VirtualPrinter twoByte;
    PrintReceipts(Concat({{ESC, 'y', 2, ESC, 'G'}, SolidCell(), {ESC, 'H'}}), &twoByte);
    EXPECT_TRUE(twoByte.unknown().empty());
    // Had ESC G taken a parameter here, it would have eaten the first byte of the cell's own
    // sequence.
    EXPECT_EQ(PrintedBox(twoByte.receipts().at(0)), (DotBox{0, 0, 12, 24}));

    VirtualPrinter threeByte;
    PrintReceipts({ESC, 'G', 1, 'A', ESC, 'H', 'B'}, &threeByte);
    ASSERT_EQ(threeByte.unknown().size(), 1u);
    EXPECT_EQ(threeByte.unknown()[0].bytes, (Bytes{ESC, 'H'}));
}

TEST(VirtualPrinterText, GlyphsComeFromTheFontAndStayInTheirCells) {
    FontCells fonts;
    ASSERT_TRUE(fonts.ok()) << "DejaVu Sans Mono from fonts-dejavu-core is needed";
    for (CellFont font : {CellFont::kA, CellFont::kB}) {
        const CellSize size = CellSizeOf(font);
        // h is read again after further Cell calls, so a cell must stay valid while others are
        // fetched.
        const DotSurface& h = fonts.Cell(font, 'H', false, false);
        const DotSurface& i = fonts.Cell(font, 'I', false, false);
        EXPECT_EQ(h.width(), size.width);
        EXPECT_EQ(h.height(), size.height);
        EXPECT_FALSE(PrintedDots(h).empty());
        // Two letters are compared because a font lacking both could draw one replacement glyph
        // for each, which is not empty but equal.
        EXPECT_NE(h.dots(), i.dots());
        EXPECT_NE(fonts.Cell(font, 'H', true, false).dots(), h.dots()) << "bold face";
    }
    // Two-byte characters come from a CJK font (fonts-wqy-microhei), not from boxes.
    const DotSurface& zhong = fonts.Cell(CellFont::kTwoByte, 0x4E2D, false, false);
    EXPECT_EQ(zhong.width(), 24);
    EXPECT_EQ(zhong.height(), 24);
    EXPECT_FALSE(PrintedDots(zhong).empty());
    EXPECT_NE(zhong.dots(), fonts.Cell(CellFont::kTwoByte, 0x6587, false, false).dots());
    // 48 letters of font A fit one line, side by side.
    const std::vector<DotSurface> receipts = PrintReceipts(Bytes(48, 'H'));
    const DotBox box = PrintedBox(receipts.at(0));
    // A second line would start at row 30, so ending above it means that nothing wrapped.
    EXPECT_LT(box.bottom, 30);
    // The 48th cell starts at 47 x 12 = 564, so a dot beyond that belongs to the last letter.
    EXPECT_GT(box.right, 564);
}

TEST(VirtualPrinterText, HalfWidthKatakanaAreDrawnFromAFontThatHasThem) {
    // DejaVu has no katakana: each comes from the CJK font, filling its single-byte cell.
    FontCells fonts;
    // One set serves both fonts: 0xFF61 to 0xFF9F is 63 characters, so 126 cells must all differ.
    // A replacement glyph shared by two characters would fail the second insert.
    std::set<std::vector<uint8_t>> seen;
    for (CellFont font : {CellFont::kA, CellFont::kB})
        for (uint32_t codepoint = 0xFF61; codepoint <= 0xFF9F; ++codepoint) {
            const DotSurface& cell = fonts.Cell(font, codepoint, false, false);
            EXPECT_EQ(cell.width(), CellSizeOf(font).width);
            EXPECT_FALSE(PrintedDots(cell).empty()) << std::hex << codepoint;
            EXPECT_TRUE(seen.insert(cell.dots()).second) << "same cell as another: " << codepoint;
        }
    // Through the printer: ESC t 1 (JIS X 0201) draws the same cells, ka 'B6' and ki 'B7'.
    VirtualPrinter printer;
    // The half-width block runs parallel to the single bytes: 0xB6 + 0xFEC0 = 0xFF76, which is EF
    // BD B6 in UTF-8.
    const std::vector<DotSurface> receipts = PrintReceipts({ESC, 't', 1, 0xB6, 0xB7}, &printer);
    ASSERT_EQ(receipts.size(), 1u);
    EXPECT_EQ(printer.textLines().at(0), (std::vector<std::string>{"\xEF\xBD\xB6\xEF\xBD\xB7"}));
    const DotSurface& ka = fonts.Cell(CellFont::kA, 0xFF76, false, false);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(receipts[0].Dot(x, y), ka.Dot(x, y)) << x << "," << y;
    EXPECT_TRUE(printer.unknown().empty());
}

// After ESC 4 the printer has to look at the next byte: 0, 1, '0' and '1' are taken as its
// parameter, while the 'I' and ESC in the table stay part of what follows. A text starting with
// '1' right after a bare ESC 4 therefore loses that digit.
TEST(VirtualPrinterText, EscFourTakesAParameterOnlyWhenItIsOne) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::string text;
    } cases[] = {
        {"bare, before text", Concat({{ESC, '4'}, TextBytes("Italic text"), {ESC, '5'}}),
         "Italic text"},
        {"bare, before a command", {ESC, '4', ESC, '-', 0, 'a'}, "a"},
        {"parameter 1", {ESC, '4', 1, 'b'}, "b"},
        {"parameter '1'", {ESC, '4', '1', 'c'}, "c"},
        {"parameter 0", {ESC, '4', 0, 'd'}, "d"},
        {"parameter '0'", {ESC, '4', '0', 'e'}, "e"},
    };
    for (const Case& c : cases) {
        VirtualPrinter printer;
        PrintReceipts(c.bytes, &printer);
        EXPECT_TRUE(printer.unknown().empty()) << c.what;
        ASSERT_EQ(printer.textLines().size(), 1u) << c.what;
        // This catches both mistakes: a letter swallowed as a parameter, and a parameter such as
        // '1' printed as text.
        EXPECT_EQ(printer.textLines()[0], (std::vector<std::string>{c.text})) << c.what;
    }
    // Bare and with its parameter, italic is the same; 0 leaves it upright.
    const auto drawn = [](const Bytes& bytes) { return PrintReceipts(bytes).at(0).dots(); };
    EXPECT_EQ(drawn({ESC, '4', 'H'}), drawn({ESC, '4', 1, 'H'}));
    EXPECT_EQ(drawn({ESC, '4', '0', 'H'}), drawn({'H'}));
    // Without this check the equalities above would also hold if ESC 4 changed nothing.
    EXPECT_NE(drawn({ESC, '4', 'H'}), drawn({'H'}));
}

TEST(VirtualPrinterText, CodeTablesAndGb18030Decode) {
    struct Case {
        int table;
        uint8_t byte;
        uint32_t codepoint;
    } cases[] = {
        {0, 'A', 'A'}, {0, 0x80, 0xC7}, {16, 0x80, 0x20AC}, {17, 0x80, 0x0410}, {99, 0x80, '?'}};
    // The high byte 0x80 tells the tables apart, and a table number that is not known, 99, gives
    // '?'.
    for (const Case& c : cases)
        EXPECT_EQ(DecodeCodeTableByte(c.table, c.byte), c.codepoint)
            << c.table << " " << int(c.byte);

    // A character set replaces a few ASCII signs, so '#' becomes 0xA3 in set 3. The other rows
    // expect the code point passed as third argument back unchanged.
    struct SetCase {
        int set;
        uint8_t byte;
        uint32_t codepoint;
    } sets[] = {{0, '#', '#'},   {3, '#', 0xA3}, {2, '[', 0xC4}, {2, '~', 0xDF}, {7, '#', 0x20A7},
                {8, '\\', 0xA5}, {5, '$', 0xA4}, {2, 'A', 'A'},  {11, '#', '#'}};
    for (const SetCase& c : sets)
        EXPECT_EQ(ApplyCharacterSet(c.set, c.byte, c.byte), c.codepoint) << c.set << " " << c.byte;

    // DecodeGb18030 returns how many bytes it used, and 0 when the character is still incomplete,
    // so a caller can keep the bytes until more arrive.
    uint32_t codepoint = 0;
    const uint8_t zhong[] = {0xD6, 0xD0};
    EXPECT_EQ(DecodeGb18030(zhong, 2, &codepoint), 2u);
    EXPECT_EQ(codepoint, 0x4E2Du);
    EXPECT_EQ(DecodeGb18030(zhong, 1, &codepoint), 0u) << "waits for the trail byte";
    // A second byte from 0x30 to 0x39 marks the four-byte form, so three bytes are still too few.
    // This is the first such code and maps to U+0080.
    const uint8_t fourBytes[] = {0x81, 0x30, 0x81, 0x30};
    EXPECT_EQ(DecodeGb18030(fourBytes, 3, &codepoint), 0u);
    EXPECT_EQ(DecodeGb18030(fourBytes, 4, &codepoint), 4u);
    EXPECT_EQ(codepoint, 0x80u);
}

} // namespace
