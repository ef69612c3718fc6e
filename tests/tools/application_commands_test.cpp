// Commands that other applications' encoders send: ESC * strips and GS ( L graphics dot for dot,
// GS ( k symbols read back by a real decoder, the counted GS k forms, drawer and buzzer events,
// and what the printer does with parameters a command does not take.
#include "child_process.h"
#include "printed_dots.h"
#include "test_files.h"

#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using Dots = std::vector<std::pair<int, int>>;

// Builds one GS ( k command. The length goes low byte first and covers kind and fn as well as the
// parameters: function 65 with {49, 0} has count 4 and becomes 1D 28 6B 04 00 31 41 31 00, nine
// bytes.
Bytes SymbolFunction(uint8_t kind, uint8_t fn, const Bytes& parameters) {
    // The length field has 16 bits, so more than 65533 parameter bytes would wrap it and leave the
    // rest of the data to be read as text or commands.
    const size_t count = parameters.size() + 2;
    return Concat({{GS, '(', 'k', uint8_t(count), uint8_t(count >> 8), kind, fn}, parameters});
}

// Function 80 wants a fixed 48 before the data, so "m1" makes three parameters and a count of 5.
// This only fills the symbol store; the cases send function 81 for the same kind afterwards to
// print it.
Bytes StoreSymbol(uint8_t kind, const std::string& data) {
    return SymbolFunction(kind, 80, Concat({{48}, TextBytes(data)}));
}

// One line per entry, in the order the printer keeps them. An empty string therefore means nothing
// was listed, and an exact comparison catches a repeated or reordered entry as well as a wrong
// text.
std::string Listing(const VirtualPrinter& printer) {
    std::string text;
    for (const UnknownSequence& unknown : printer.unknown())
        text += DescribeUnknown(unknown) + "\n";
    return text;
}

// What the decoder returns for GS1 symbols in the element-string form a scanner sends: no
// parentheses or FNC1 separators, and DataBar's bare 14-digit GTIN with its AI 01.
std::string Gs1ElementString(std::string decoded, ZXing::BarcodeFormat format) {
    // remove_if only moves the kept characters to the front; the erase cuts off what is left
    // behind them.
    decoded.erase(std::remove_if(decoded.begin(), decoded.end(),
                                 [](char c) { return c == '(' || c == ')' || c == '\x1D'; }),
                  decoded.end());
    // The length test keeps an already prefixed number as it is: 09501101530003 becomes
    // 0109501101530003, which has 16 digits and would not get a second 01. DataBarExpanded carries
    // its own AIs and is left alone.
    if (format == ZXing::BarcodeFormat::DataBar && decoded.size() == 14) decoded = "01" + decoded;
    return decoded;
}

// The low densities are scaled up to the same 24-row strip: mode 1 triples the height, mode 32
// doubles the width, mode 0 does both. In mode 0 the byte 0x01 is row 7 of 8, so it covers rows 21
// to 23 and columns 0 and 1. In mode 33 a column has three bytes, and 0x01 in the third is row 16
// + 7 = 23.
TEST(VirtualPrinterPictures, EscStarStripsPrintDotForDotInEachDensity) {
    struct Case {
        const char* what;
        Bytes bytes;
        // Listed row by row and left to right within a row, since the vectors are compared in
        // order. Left empty where a solid text cell would make the list too long; the bounding box
        // is checked then.
        Dots dots;
    } cases[] = {
        // Columns left to right, bit 7 the top dot of each byte.
        {"24-dot double density", {ESC, '*', 33, 2, 0, 0x80, 0, 0, 0, 0, 0x01}, {{0, 0}, {1, 23}}},
        {"24-dot single density: two dots wide",
         {ESC, '*', 32, 1, 0, 0, 0x80, 0},
         {{0, 8}, {1, 8}}},
        {"8-dot double density: three dots tall",
         {ESC, '*', 1, 1, 0, 0x40},
         {{0, 3}, {0, 4}, {0, 5}}},
        {"8-dot single density",
         {ESC, '*', 0, 1, 0, 0x01},
         {{0, 21}, {1, 21}, {0, 22}, {1, 22}, {0, 23}, {1, 23}}},
        // A strip is part of the line: text beside it, all printed at the line feed.
        {"beside text", Concat({{ESC, '*', 33, 1, 0, 0x80, 0, 0}, SolidCell(), {LF}}), {}},
    };
    for (const Case& c : cases) {
        VirtualPrinter printer;
        // The strip waits in the line buffer like text, so a line feed is added to print it.
        const std::vector<DotSurface> receipts = PrintReceipts(Concat({c.bytes, {LF}}), &printer);
        ASSERT_EQ(receipts.size(), 1u) << c.what;
        EXPECT_TRUE(printer.unknown().empty()) << c.what << "\n" << Listing(printer);
        if (!c.dots.empty()) {
            EXPECT_EQ(PrintedDots(receipts[0]), c.dots) << c.what;
        } else {
            // The strip's single column takes x 0 and the 12-dot cell x 1 to 12, so the box ends
            // at 13, its right and bottom edges being exclusive. The dot at 0, 0 is the strip's
            // own 0x80.
            EXPECT_TRUE(receipts[0].Dot(0, 0));
            EXPECT_EQ(PrintedBox(receipts[0]), (DotBox{0, 0, 13, 24})) << c.what;
        }
    }
}

// Three columns of mode 33 take 3 x 3 = 9 data bytes, exactly the nine that spell the two commands
// and their padding. A parser that counted too few would run the rest as commands.
TEST(VirtualPrinterPictures, EscStarDataIsNeverTakenForCommands) {
    // Picture bytes that spell ESC ! 0x30 (double size) and a cut: a picture, then plain text.
    const Bytes stream = Concat({{ESC, '3', 24, ESC, '*', 33, 3, 0},
                                 {ESC, '!', 0x30, GS, 'V', 0, 0, 0, 0},
                                 {LF},
                                 SolidCell(),
                                 {LF}});
    VirtualPrinter printer;
    const std::vector<DotSurface> receipts = PrintReceipts(stream, &printer);
    // A cut taken from the picture data would split this into two receipts.
    ASSERT_EQ(receipts.size(), 1u);
    EXPECT_TRUE(printer.unknown().empty()) << Listing(printer);
    // The text cell after the strip is 12 x 24, not double size.
    EXPECT_EQ(PrintedBoxInRows(receipts[0], 24, 60), (DotBox{0, 24, 12, 48}));
}

// Storing and printing are separate commands here, so most cases join a store with the print
// function. The pictures are at most three rows tall, which the comparison below relies on.
TEST(VirtualPrinterPictures, GraphicsAreStoredAndPrintedByTheirFunctions) {
    // fn 112: a bx by c xL xH yL yH, rows of bits; fn 113 the same in columns; fn 50 prints.
    const auto store = [](uint8_t fn, uint8_t bx, uint8_t by, uint8_t width, uint8_t height,
                          const Bytes& data, bool wide) {
        // The ten fixed bytes from 48 to the height's high byte count too. Only the low length
        // byte is filled in, so the data must stay within 245 bytes; width and height are likewise
        // limited to 255.
        const size_t count = 10 + data.size();
        // GS 8 L has a four-byte length where GS ( L has two; what follows is the same.
        const Bytes head = wide ? Bytes{GS, '8', 'L', uint8_t(count), 0, 0, 0}
                                : Bytes{GS, '(', 'L', uint8_t(count), 0};
        return Concat({head, {48, fn, 48, bx, by, 49, width, 0, height, 0}, data});
    };
    // Takes no picture data: it prints what the store before it left.
    const Bytes print = {GS, '(', 'L', 2, 0, 48, 50};
    struct Case {
        const char* what;
        // Rows and columns are padded to whole bytes. A raster 9 dots wide needs two bytes a row,
        // so {0x80, 0x80} sets x 0 and x 8. Three-dot columns need one byte each: 0x20 is row 2 of
        // column 0, 0x80 row 0 of column 1.
        Bytes bytes;
        Dots dots;
    } cases[] = {
        {"raster",
         Concat({store(112, 1, 1, 9, 2, {0x80, 0x80, 0, 0}, false), print}),
         {{0, 0}, {8, 0}}},
        {"raster, GS 8 L", Concat({store(112, 1, 1, 2, 1, {0x40}, true), print}), {{1, 0}}},
        {"double width and height",
         Concat({store(112, 2, 2, 1, 1, {0x80}, false), print}),
         {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {"columns", Concat({store(113, 1, 1, 2, 3, {0x20, 0x80}, false), print}), {{1, 0}, {0, 2}}},
        {"stored, not printed", store(112, 1, 1, 8, 1, {0xFF}, false), {}},
    };
    for (const Case& c : cases) {
        VirtualPrinter printer;
        // The 'x' gives the receipt some text after the graphics commands, so its dots have to be
        // filtered out below.
        const std::vector<DotSurface> receipts = PrintReceipts(Concat({c.bytes, {'x'}}), &printer);
        EXPECT_TRUE(printer.unknown().empty()) << c.what << "\n" << Listing(printer);
        ASSERT_EQ(receipts.size(), 1u) << c.what;
        Dots dots = PrintedDots(receipts[0]);
        // For the cases with a picture this keeps rows 0 to 2, where the picture is, and drops the
        // rows in which the letter is drawn.
        dots.erase(std::remove_if(dots.begin(), dots.end(),
                                  [&](const std::pair<int, int>& dot) {
                                      return dot.second >= int(c.dots.empty() ? 0 : 3);
                                  }),
                   dots.end());
        EXPECT_EQ(dots, c.dots) << c.what;
    }
}

// The settings come first, then the data, then the print. Each case gets a new printer, so a case
// that leaves settings out, like the Latin-1 one, runs on the defaults and not on those of the
// case before.
TEST(VirtualPrinterSymbols, GsParenKSymbolsDecodeToTheirData) {
    struct Case {
        const char* what;
        Bytes bytes;
        ZXing::BarcodeFormat format;
        // Compared byte for byte, so the Latin-1 text is written as raw bytes. Its literal is
        // split before the "e" because a hex escape takes in every hex digit that follows, and
        // \xDFe would be one escape.
        std::string data;
    } cases[] = {
        {"QR model 2, size 4, level H",
         Concat({SymbolFunction(49, 65, {50, 0}), SymbolFunction(49, 67, {4}),
                 SymbolFunction(49, 69, {51}), StoreSymbol(49, "https://example.com/r/7"),
                 SymbolFunction(49, 81, {48})}),
         ZXing::BarcodeFormat::QRCode, "https://example.com/r/7"},
        {"QR stored bytes kept as sent (Latin-1)",
         Concat({StoreSymbol(49, "Gr\xFC\xDF"
                                 "e"),
                 SymbolFunction(49, 81, {48})}),
         ZXing::BarcodeFormat::QRCode,
         "Gr\xFC\xDF"
         "e"},
        {"Micro QR",
         Concat({SymbolFunction(49, 65, {51, 0}), SymbolFunction(49, 67, {6}),
                 StoreSymbol(49, "MICRO42"), SymbolFunction(49, 81, {48})}),
         ZXing::BarcodeFormat::MicroQRCode, "MICRO42"},
        {"PDF417 columns, width, height, level",
         Concat({SymbolFunction(48, 65, {4}), SymbolFunction(48, 67, {2}),
                 SymbolFunction(48, 68, {4}), SymbolFunction(48, 69, {48, 51}),
                 StoreSymbol(48, "PDF417 settings"), SymbolFunction(48, 81, {48})}),
         ZXing::BarcodeFormat::PDF417, "PDF417 settings"},
        {"PDF417 error ratio and rows",
         Concat({SymbolFunction(48, 66, {10}), SymbolFunction(48, 69, {49, 4}),
                 StoreSymbol(48, "ratio 40%"), SymbolFunction(48, 81, {48})}),
         ZXing::BarcodeFormat::PDF417, "ratio 40%"},
        {"MaxiCode mode 4",
         Concat({SymbolFunction(50, 65, {52}), StoreSymbol(50, "MaxiCode 1234"),
                 SymbolFunction(50, 81, {48})}),
         ZXing::BarcodeFormat::MaxiCode, "MaxiCode 1234"},
    };
    for (const Case& c : cases) {
        VirtualPrinter printer;
        const std::vector<DotSurface> receipts = PrintReceipts(c.bytes, &printer);
        EXPECT_TRUE(printer.unknown().empty()) << c.what << "\n" << Listing(printer);
        ASSERT_EQ(receipts.size(), 1u) << c.what;
        EXPECT_EQ(DecodeReceiptText(receipts[0], c.format), c.data) << c.what;
    }
}

// ESC Z v r k dL dH data, after GS Z kind.
Bytes EscZ(uint8_t v, uint8_t r, uint8_t k, const std::string& data) {
    // Unlike the GS ( k length, this one counts the data alone: "ab" gives 02 00 and forty
    // characters give 28 00.
    return Concat(
        {{ESC, 'Z', v, r, k, uint8_t(data.size()), uint8_t(data.size() >> 8)}, TextBytes(data)});
}
// GS Z takes three bytes, which is why the listings for these symbols start at offset 3.
Bytes EscZSymbol(uint8_t kind, uint8_t v, uint8_t r, uint8_t k, const std::string& data) {
    return Concat({{GS, 'Z', kind}, EscZ(v, r, k, data)});
}

// The three parameters change meaning with the kind: version, level and dots per module for QR;
// columns, level and row height for PDF417; the two sides and the dots for DataMatrix. A version
// or size of 0 leaves the choice to the data. The QR kind is accepted as 2 or '2', and its level
// as a letter or a number.
TEST(VirtualPrinterSymbols, EscZSymbolsDecodeToTheirDataAndNoneOfItIsText) {
    struct Case {
        const char* what;
        Bytes bytes;
        ZXing::BarcodeFormat format;
        std::string data;
    } cases[] = {
        {"QR, version by the data, level M, 4 dots", EscZSymbol(2, 0, 'M', 4, "ESC Z QR 42"),
         ZXing::BarcodeFormat::QRCode, "ESC Z QR 42"},
        {"QR version 5, level 3 (H)", EscZSymbol('2', 5, 3, 3, "v5"), ZXing::BarcodeFormat::QRCode,
         "v5"},
        {"PDF417, 3 columns, level 2, rows 3 modules tall", EscZSymbol(0, 3, 2, 3, "PDF 417 text"),
         ZXing::BarcodeFormat::PDF417, "PDF 417 text"},
        {"PDF417 is the kind before any GS Z", EscZ(0, 1, 2, "first"), ZXing::BarcodeFormat::PDF417,
         "first"},
        {"DataMatrix by the data, 4 dots", EscZSymbol(1, 0, 0, 4, "DataMatrix 7"),
         ZXing::BarcodeFormat::DataMatrix, "DataMatrix 7"},
        {"DataMatrix 24 x 24", EscZSymbol(1, 24, 24, 3, "sized"), ZXing::BarcodeFormat::DataMatrix,
         "sized"},
    };
    for (const Case& c : cases) {
        VirtualPrinter printer;
        const std::vector<DotSurface> receipts = PrintReceipts(c.bytes, &printer);
        EXPECT_TRUE(printer.unknown().empty()) << c.what << "\n" << Listing(printer);
        ASSERT_EQ(receipts.size(), 1u) << c.what;
        EXPECT_EQ(DecodeReceiptText(receipts[0], c.format), c.data) << c.what;
        // Checked before the index below, which would be out of range with no receipt. The one
        // receipt's lines must be empty: a data byte that leaked out of the command would appear
        // there as text.
        ASSERT_EQ(printer.textLines().size(), 1u);
        EXPECT_TRUE(printer.textLines()[0].empty()) << c.what;
    }
}

// Zero or fewer times gives an empty string.
std::string Repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Offsets count from the start of the stream. In the QR model 1 case the setting takes 9 bytes and
// the store 10, so the print that fails is at 19. In the code table case the E7 at 4 is a repeat
// and not listed, while the one at 9 follows the cut at 6 to 8 and is listed again for the new
// receipt.
TEST(VirtualPrinterSymbols, WhatCannotBeDrawnIsListedOnceByName) {
    struct Case {
        const char* what;
        Bytes bytes;
        // The complete listing, compared exactly. The barcode's 1002 dots are 167 modules of 6:
        // start, twelve characters and check digit at 11 modules each, then a stop of 13.
        std::string listing;
    } cases[] = {
        {"QR model 1",
         Concat({SymbolFunction(49, 65, {49, 0}), StoreSymbol(49, "m1"),
                 SymbolFunction(49, 81, {48})}),
         "offset 19: 1D 28 6B 03 00 31 51 30 (QR model 1 symbol: libzint draws no model 1)\n"},
        {"an unknown kind, skipped by its length", Concat({SymbolFunction(60, 65, {1, 2, 3})}),
         "offset 0: 1D 28 6B 05 00 3C 41 01 02 03 (GS ( k symbol 60 function 65)\n"},
        {"an unknown table, once",
         {ESC, 't', 99, 'a', ESC, 't', 0, ESC, 't', 99},
         "offset 0: 1B 74 63 (code table 99 unknown)\n"},
        {"print with nothing stored", SymbolFunction(49, 81, {48}), ""},
        {"ESC Z QR at an error level it has not", EscZSymbol(2, 0, 'X', 4, "ab"),
         "offset 3: 1B 5A 00 58 04 02 00 61 62 (ESC Z QR code version 0, level 88, 4 dots a "
         "module not supported)\n"},
        {"ESC Z DataMatrix of a size it has not", EscZSymbol(1, 11, 11, 2, "ab"),
         "offset 3: 1B 5A 0B 0B 02 02 00 61 62 (ESC Z DataMatrix of 11 x 11 modules, 2 dots each, "
         "not supported)\n"},
        {"ESC Z PDF417 with a row height it has not", EscZSymbol(0, 2, 1, 9, "ab"),
         "offset 3: 1B 5A 02 01 09 02 00 61 62 (ESC Z PDF417 with columns 2, level 1, row height 9 "
         "not supported)\n"},
        {"ESC Z data longer than a QR holds", EscZSymbol(2, 1, 'H', 2, std::string(40, 'x')),
         "offset 3: 1B 5A 01 48 02 28 00" + Repeated(" 78", 40) +
             " (ESC Z QR data libzint cannot encode)\n"},
        {"GS Z of a kind there is not", {GS, 'Z', 3, 'a'}, "offset 0: 1D 5A 03\n"},
        // Cut short, or a length beyond the data: the stream's end lists what came, whole.
        {"ESC Z cut short in its header", {ESC, 'Z', 0, 'L'}, "offset 0: 1B 5A 00 4C\n"},
        {"ESC Z length beyond the data",
         {GS, 'Z', 2, ESC, 'Z', 0, 'L', 3, 10, 0, 'a', 'b', LF},
         "offset 3: 1B 5A 00 4C 03 0A 00 61 62 0A\n"},
        {"a byte a known table leaves empty, once per receipt",
         {ESC, 't', 13, 0xE7, 0xE7, 0xD5, GS, 'V', 0, 0xE7},
         "offset 3: E7 (byte E7 has no character in code table 13 (PC857), printed as '?')\n"
         "offset 9: E7 (byte E7 has no character in code table 13 (PC857), printed as '?')\n"},
        // Twelve characters of CODE128 at 6 dots a module: wider than the paper, left out whole.
        {"a barcode wider than the paper",
         Concat({{GS, 'w', 6, GS, 'k', 73, 14}, TextBytes("{BABCDEFGHIJKL")}),
         "offset 3: 1D 6B 49 0E 7B 42 41 42 43 44 45 46 47 48 49 4A 4B 4C (barcode 1002 dots wide, "
         "wider than the printing area: not printed)\n"},
    };
    for (const Case& c : cases) {
        VirtualPrinter printer;
        PrintReceipts(c.bytes, &printer);
        EXPECT_EQ(Listing(printer), c.listing) << c.what;
    }
}

// Some symbols decode to more than was sent because the printer adds the check digit: 9638507
// gains a 4, and 0950110153000 gains a 3 before the helper puts 01 in front. In the long GS1-128
// case "{1" stands for FNC1, which the helper removes from the decoded text.
TEST(VirtualPrinterBarcodes, CountedFormsDecodeAndSwallowNothing) {
    struct Case {
        // Selects the symbology and also the form of the command: below 65 the data ends at a zero
        // byte, from 65 up a length byte precedes it.
        uint8_t m;
        std::string sent;
        ZXing::BarcodeFormat format;
        std::string decoded;
    } cases[] = {
        {68, "96385074", ZXing::BarcodeFormat::EAN8, "96385074"},
        {3, "9638507", ZXing::BarcodeFormat::EAN8, "96385074"},
        {72, "CODE93", ZXing::BarcodeFormat::Code93, "CODE93"},
        {74, "0109501101530003", ZXing::BarcodeFormat::Code128, "0109501101530003"},
        {74, "010950110153000310AB12{121XYZ", ZXing::BarcodeFormat::Code128,
         "010950110153000310AB1221XYZ"},
        {75, "0950110153000", ZXing::BarcodeFormat::DataBar, "0109501101530003"},
        {76, "0950110153000", ZXing::BarcodeFormat::DataBar, "0109501101530003"},
        {78, "(01)09501101530003(3103)000123", ZXing::BarcodeFormat::DataBarExpanded,
         "01095011015300033103000123"},
        {78, "01095011015300033103000123", ZXing::BarcodeFormat::DataBarExpanded,
         "01095011015300033103000123"},
        {79, "Auto 128 #42", ZXing::BarcodeFormat::Code128, "Auto 128 #42"},
    };
    for (const Case& c : cases) {
        // The counted form has one length byte, so the sent text must stay within 255 characters.
        // It must have no terminator, as the extra zero would be left over as a stray byte.
        const Bytes symbol =
            c.m < 65 ? Concat({{GS, 'k', c.m}, TextBytes(c.sent), {0}})
                     : Concat({{GS, 'k', c.m, uint8_t(c.sent.size())}, TextBytes(c.sent)});
        VirtualPrinter printer;
        // The cut after the barcode must still end the receipt.
        const std::vector<DotSurface> receipts =
            PrintReceipts(Concat({{GS, 'w', 2, GS, 'h', 60}, symbol, {GS, 'V', 0}}), &printer);
        EXPECT_TRUE(printer.unknown().empty()) << c.sent << "\n" << Listing(printer);
        ASSERT_EQ(receipts.size(), 1u) << c.sent;
        EXPECT_EQ(Gs1ElementString(DecodeReceiptText(receipts[0], c.format), c.format), c.decoded)
            << int(c.m) << " " << c.sent;
    }
    // GS k 77 (DataBar Limited) has no ZXing reader: drawn, nothing listed.
    VirtualPrinter limited;
    // Must keep 13 characters, the length written by hand in the command below.
    const Bytes data = TextBytes("0950110153000");
    const std::vector<DotSurface> receipts =
        PrintReceipts(Concat({{GS, 'k', 77, 13}, data, {GS, 'V', 0}}), &limited);
    EXPECT_TRUE(limited.unknown().empty()) << Listing(limited);
    ASSERT_EQ(receipts.size(), 1u);
    // With nothing to decode, a box of some width is the evidence that the symbol was drawn.
    EXPECT_GT(PrintedBox(receipts[0]).right, 0);
}

// Pulse times are sent in units of 2 ms, so 50 and 250 read 100 and 500 ms, and beeper times in
// units of 100 ms. Row 30 is one default line feed down. In the case without times, ESC (27) and
// 'p' (112) are taken as times and give 54 and 224 ms, which leaves the 01 at offset 5 to be
// listed.
TEST(VirtualPrinterEvents, DrawerBuzzerAndStylesAreKeptWhereTheyHappen) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<std::string> events;
        std::string listing;
    } cases[] = {
        {"drawer 1 after a line",
         Concat({SolidCell(), {LF, ESC, 'p', 0, 50, 250}}),
         {"drawer 1 pulse 100 ms, off 500 ms at receipt 1, row 30"},
         ""},
        {"drawer 2, ASCII pin",
         {ESC, 'p', '1', 25, 100},
         {"drawer 2 pulse 50 ms, off 200 ms at receipt 1, row 0"},
         ""},
        {"after a cut: the next receipt",
         Concat({SolidCell(), {GS, 'V', 0, ESC, 'p', 0, 60, 120}}),
         {"drawer 1 pulse 120 ms, off 240 ms at receipt 2, row 0"},
         ""},
        // Without its time bytes the next command's bytes are taken for them, as a printer does.
        {"pulse without times",
         {ESC, 'p', 0, ESC, 'p', 1},
         {"drawer 1 pulse 54 ms, off 224 ms at receipt 1, row 0"},
         "offset 5: 01\n"},
        {"beeper", {ESC, 'B', 3, 2}, {"buzzer 3 x 200 ms at receipt 1, row 0"}, ""},
        {"buzzer pattern",
         {ESC, '(', 'A', 4, 0, 48, 51, 1, 5},
         {"buzzer pattern 48 x 51 at receipt 1, row 0"},
         ""},
        {"condensed on and off, DC2 alone",
         {ESC, 0x0F, 'a', 0x12, 'b'},
         {"condensed on (drawn at normal width) at receipt 1, row 0",
          "condensed off at receipt 1, row 0"},
         ""},
        {"italic is drawn, no event", {ESC, '4', 1, 'a', ESC, '4', 0, ESC, '5'}, {}, ""},
        {"motion units and paper status", {GS, 'P', 203, 203, GS, 'r', 1, GS, 'P', 0, 0}, {}, ""},
    };
    for (const Case& c : cases) {
        VirtualPrinter printer;
        PrintReceipts(c.bytes, &printer);
        std::vector<std::string> events;
        for (const PrinterEvent& event : printer.events())
            events.push_back(DescribeEvent(event));
        // Compared as a whole, so the cases with an empty list also prove that italic, motion
        // units and the status request add no event.
        EXPECT_EQ(events, c.events) << c.what;
        EXPECT_EQ(Listing(printer), c.listing) << c.what;
    }
    // DC2 leaves the byte after it to the stream: 'b' prints.
    VirtualPrinter printer;
    // GS B 1 reverses the print, so the space comes out as a solid 12 x 24 cell. Had DC2 taken the
    // GS as a parameter, 'B' would print as a letter and the space would stay blank.
    const std::vector<DotSurface> receipts = PrintReceipts({0x12, GS, 'B', 1, ' '}, &printer);
    ASSERT_EQ(receipts.size(), 1u);
    EXPECT_EQ(PrintedBox(receipts[0]), (DotBox{0, 0, 12, 24}));
    VirtualPrinter status;
    // Feed returns the printer's answer from the same call, so the status byte can be compared
    // directly.
    EXPECT_EQ(status.Feed({GS, 'r', 1}), Bytes{0x00});
}

// The tab shows as a single space, the second line feed as an empty line, and the table 16 byte
// 0x80 as the three UTF-8 bytes of the euro sign. Double size does not change the text.
TEST(VirtualPrinterText, TheTextViewHoldsEachPrintedLine) {
    VirtualPrinter printer;
    printer.Feed(Concat({TextBytes("Total"),
                         {HT},
                         TextBytes("9.50"),
                         {LF, LF},
                         {ESC, 't', 16, 0x80, LF}, // WPC1252: the euro sign
                         {ESC, '!', 0x30},
                         TextBytes("BIG"),
                         {LF, GS, 'V', 0},
                         TextBytes("second"),
                         {LF}}));
    // No cut follows "second", so the end of the stream has to be signalled before the receipts
    // are read.
    printer.Finish();
    ASSERT_EQ(printer.textLines().size(), 2u);
    EXPECT_EQ(printer.textLines()[0],
              (std::vector<std::string>{"Total 9.50", "", "\xE2\x82\xAC", "BIG"}));
    EXPECT_EQ(printer.textLines()[1], (std::vector<std::string>{"second"}));
}

// Every new command with random parameters, cut short and mutated: the same dots, events,
// listing and answers however the stream is split, in bounded time and memory.
TEST(VirtualPrinterBadInput, MutatedEncoderReceiptsAndRandomParametersStayBounded) {
    // A fixed seed makes a failing run repeatable with the same C library.
    std::srand(18);
    const char* receipts[] = {
        "receipt-printer-encoder/pictures.bin", "receipt-printer-encoder/symbols.bin",
        "node-thermal-printer/barcodes.bin", "node-thermal-printer/symbols_other.bin"};
    std::vector<Bytes> streams;
    for (const char* name : receipts) {
        Bytes bytes =
            ReadFileBytes(std::string(ORVEL_SOURCE_DIR) + "/tests/tools/fixtures/" + name);
        // An empty file would also make the modulo below divide by zero.
        ASSERT_FALSE(bytes.empty()) << name;
        // Overwrites up to 40 bytes, fewer when a position is drawn twice; the length stays the
        // same.
        for (int i = 0; i < 40; ++i)
            bytes[size_t(std::rand()) % bytes.size()] = uint8_t(std::rand());
        // The first two thirds of the mutated file and then all of it: 300 bytes become 200 + 300.
        // The cut falls wherever it falls, often inside a command, which then takes its missing
        // bytes from the start of the second copy.
        streams.push_back(
            Concat({Bytes(bytes.begin(), bytes.begin() + long(bytes.size() * 2 / 3)), bytes}));
    }
    const Bytes leads[] = {{ESC, '*'}, {GS, '(', 'k'}, {GS, '(', 'L'}, {GS, '8', 'L'},
                           {GS, 'k'},  {ESC, 'p'},     {ESC, 'B'},     {ESC, '(', 'A'}};
    Bytes random;
    for (int i = 0; i < 4000; ++i) {
        // About one step in three starts a real command, so that the random bytes after it are
        // read as its parameters and lengths instead of being plain text.
        if (std::rand() % 3 == 0) {
            const Bytes& lead = leads[size_t(std::rand()) % (sizeof leads / sizeof leads[0])];
            random.insert(random.end(), lead.begin(), lead.end());
        }
        // A quarter of the bytes are 0 to 7. Small values make valid modes and short lengths more
        // frequent, so more commands get past their first checks.
        random.push_back(uint8_t(std::rand() % 4 == 0 ? std::rand() % 8 : std::rand()));
    }
    streams.push_back(random);
    // Declared lengths far beyond what is sent: listed or waited for within the bounds.
    streams.push_back({GS, '8', 'L', 0xFF, 0xFF, 0xFF, 0xFF, 48, 112, GS, '(', 'k', 0xFF, 0xFF});
    for (const Bytes& stream : streams) {
        // Each stream runs in a child, so a crash or an endless loop becomes a failed outcome for
        // that stream and memory can be measured per stream.
        const ChildOutcome outcome = RunInChild(
            [&] {
                // Prints the stream on a new printer in random pieces of 1 to chunkBound bytes and
                // joins everything observable into one string.
                const auto render = [&](size_t chunkBound) {
                    VirtualPrinter printer;
                    Bytes replies;
                    for (size_t at = 0; at < stream.size();) {
                        // At least 1, so the loop advances, and no more than what is left, so Feed
                        // is not given bytes past the end.
                        const size_t chunk =
                            std::min(stream.size() - at, 1 + size_t(std::rand()) % chunkBound);
                        const Bytes reply = printer.Feed(stream.data() + at, chunk);
                        // Replies are joined across the pieces, because a split may move an answer
                        // from one Feed call to the next without changing the answers as a whole.
                        replies.insert(replies.end(), reply.begin(), reply.end());
                        at += chunk;
                    }
                    printer.Finish();
                    std::string all(replies.begin(), replies.end());
                    // The '|' after each receipt's dots makes the number of receipts count in the
                    // comparison, and not only their dots in total.
                    for (const DotSurface& receipt : printer.receipts())
                        all += std::string(receipt.dots().begin(), receipt.dots().end()) + "|";
                    for (const PrinterEvent& event : printer.events())
                        all += DescribeEvent(event) + "\n";
                    all += Listing(printer);
                    for (const auto& lines : printer.textLines())
                        for (const std::string& line : lines)
                            all += line + "\n";
                    return all;
                };
                // The bound of 23 breaks commands up in many more places than the bound of the
                // whole size. Any difference between the two results becomes exit code 1.
                return render(stream.size()) == render(23) ? 0 : 1;
            },
            kSmallCaseLimitMs * 4);
        EXPECT_TRUE(outcome.finished && outcome.exitCode == 0) << outcome.Describe();
#if !defined(__SANITIZE_ADDRESS__)
        // 256 MiB, given in KiB. The last stream declares a length of nearly 4 GiB, so reserving
        // memory by the declared length would exceed this. AddressSanitizer builds are left out
        // because its own bookkeeping adds to the figure.
        EXPECT_LT(outcome.peakRssKb, 256 * 1024) << outcome.Describe();
#endif
    }
}

} // namespace
