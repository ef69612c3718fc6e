// The virtual printer's stream handling: status and identity answers, the listing of unknown
// sequences, commands split across reads, cuts ending receipts, and the PNG pictures.
#include "png_output.h"
#include "printed_dots.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Each row after "ready" differs from it in one reply. Offline clears a bit of the first (0x16 to
// 0x12), cover-open sets that same bit in the second (0x12 to 0x16), and paper-end turns the
// fourth from 0x12 to 0x72. Cover-open leaves the first reply at 0x16, so it does not imply
// offline here.
TEST(VirtualPrinterReplies, DleEotAnswersTheConfiguredConditions) {
    struct Case {
        const char* condition;
        uint8_t replies[5]; // to DLE EOT 1 ... 5
    } cases[] = {
        {"ready", {0x16, 0x12, 0x12, 0x12, 0x00}},
        {"offline", {0x12, 0x12, 0x12, 0x12, 0x00}},
        {"cover-open", {0x16, 0x16, 0x12, 0x12, 0x00}},
        {"error", {0x16, 0x52, 0x12, 0x12, 0x00}},
        {"cutter-error", {0x16, 0x12, 0x1A, 0x12, 0x00}},
        {"recoverable-error", {0x16, 0x12, 0x52, 0x12, 0x00}},
        {"paper-near-end", {0x16, 0x12, 0x12, 0x1E, 0x00}},
        {"paper-end", {0x16, 0x12, 0x12, 0x72, 0x00}},
        {"special-81", {0x16, 0x12, 0x12, 0x12, 0x81}},
    };
    for (const Case& c : cases) {
        // A new printer for each row, so that conditions do not add up from one row to the next.
        VirtualPrinter printer;
        ASSERT_TRUE(ApplyCondition(&printer.conditions(), c.condition)) << c.condition;
        // Feed returns the answers to the requests it has just read, one byte each and in the
        // order asked, without waiting for Finish.
        const Bytes replies =
            printer.Feed({DLE, EOT, 1, DLE, EOT, 2, DLE, EOT, 3, DLE, EOT, 4, DLE, EOT, 5});
        EXPECT_EQ(replies, Bytes(c.replies, c.replies + 5)) << c.condition;
        EXPECT_TRUE(printer.unknown().empty());
    }
    PrinterConditions conditions;
    EXPECT_FALSE(ApplyCondition(&conditions, "on-fire"));
    // The two characters after "special-" are read as a hexadecimal byte, as 81 gives 0x81 above;
    // zz is none, so the name is refused.
    EXPECT_FALSE(ApplyCondition(&conditions, "special-zz"));
}

// All steps share one printer, and their order matters: the default name has to be read before 13
// 75 replaces it, and rotation mode comes last because it changes what 13 76 means.
TEST(VirtualPrinterReplies, IdentityAndStoredName) {
    VirtualPrinter printer;
    // The key is the kind byte sent after GS I; the answer is the bare text, with nothing around
    // it.
    printer.conditions().identity[0x43] = "MODEL-X";
    EXPECT_EQ(printer.Feed({GS, 'I', 0x43}), TextBytes("MODEL-X"));
    EXPECT_EQ(printer.Feed({GS, 'I', 0x7E}), Bytes{}) << "no answer for an unknown kind";
    EXPECT_EQ(printer.Feed({0x13, 'v'}), TextBytes("VP-80"));
    // 13 75 L name stores the name that 13 76 returns.
    EXPECT_EQ(printer.Feed(Concat({{0x13, 'u', 5}, TextBytes("SHOP1"), {0x13, 'v'}})),
              TextBytes("SHOP1"));
    // An answer never exceeds 32 bytes.
    printer.conditions().identity[0x44] = std::string(40, 'S');
    EXPECT_EQ(printer.Feed({GS, 'I', 0x44}).size(), 32u);
    // In rotation mode 13 76 carries the left space and gets no answer.
    EXPECT_EQ(printer.Feed({0x13, 'D', 0x13, 'v', 2}), Bytes{});
    // This covers every step above, so a kind without an answer still counts as an understood
    // command.
    EXPECT_TRUE(printer.unknown().empty());
}

TEST(VirtualPrinterStream, EveryCommandFormThisSdkSendsIsUnderstood) {
    // Eleven digits leave out the check digit of a UPC code. The EAN rows below do the same, with
    // twelve digits for GS k 2 and seven for GS k 3.
    const Bytes digits11 = TextBytes("01200000345");
    // Every row has to be complete, since a command cut short is listed as unknown. Counts must
    // therefore match their data: GS v 0 with 1 byte by 1 row carries one byte, FS q with 1 x 1
    // carries 8, and GS k 0x49 announces 4 and sends '{', 'C', 12, 34. ESC H needs ESC y 2 earlier
    // in its own row to be known.
    const Bytes sequences[] = {
        // Text and layout.
        {ESC, '!', 0x31},
        {FS, '!', 0x8C},
        {GS, '!', 0x11},
        {ESC, 'a', 1},
        {ESC, 'a', 0x0A},
        {ESC, 'a', 0x08},
        {ESC, 'G', 1},
        {ESC, 'G', 0},
        {ESC, 'y', 2, ESC, 'G', ESC, 'H', ESC, 'y', 3},
        {ESC, '-', 2},
        {ESC, '%', 'G'},
        {ESC, '%', 'H'},
        {GS, 'B', 1},
        {GS, 'B', 0},
        {ESC, 'V', 1},
        {ESC, 'V', 0},
        {ESC, '{', 1},
        {ESC, '{', 0},
        {ESC, '3', 0x7F},
        {ESC, ' ', 0x40},
        {FS, 'S', 0x40, 0x40},
        {GS, 'L', 0x40, 0x02},
        {ESC, 'R', 10, ESC, 't', 26},
        {FS, '&'},
        {FS, '.'},
        {ESC, 'D', 8, 16, 0},
        {ESC, 'D', 0},
        {HT},
        {LF},
        {ESC, 'd', 0x2C},
        {ESC, 'J', 0xFA},
        {ESC, '@'},
        // Cutter, black mark, feeds.
        {ESC, 'm'},
        {ESC, 'i'},
        {0x12, 'A', 1},
        {0x13, 't', 0x33, 0x78, 0x06, 0x40},
        {0x13, 't', 0x11, 0x78, 0xFF, 0xFF},
        {0x0C},
        {ESC, 0x0C},
        {GS, 0x0C},
        {GS, 'V', 0x42, 0},
        // Identity and self test.
        {GS, 'I', 1},
        Concat({{0x13, 'u', 3}, TextBytes("ABC")}),
        {0x13, 'v'},
        {GS, '(', 'A', 2, 0, 0, 2},
        // Barcodes as Print1Dbar builds them.
        Concat({{GS, 'w', 2, GS, 'h', 162, GS, 'f', 0, GS, 'H', 2, GS, 'k', 0}, digits11, {0}}),
        Concat({{GS, 'k', 1}, digits11, {0}}),
        Concat({{GS, 'k', 2}, TextBytes("123456789012"), {0}}),
        Concat({{GS, 'k', 3}, TextBytes("1234567"), {0}}),
        Concat({{GS, 'k', 4}, TextBytes("CODE39"), {0}}),
        Concat({{GS, 'k', 5}, TextBytes("1234"), {0}}),
        Concat({{GS, 'k', 6}, TextBytes("A123A"), {0}}),
        {GS, 'k', 0x48, 3, 'A', 'B', 'C'},
        {GS, 'k', 0x49, 4, '{', 'C', 12, 34},
        // Two-dimensional codes.
        Concat({{GS, 'w', 2, GS, 'h', 3, GS, 'k', 0x4C, 0, 0, 3}, TextBytes("PDF")}),
        Concat({{0x13, 'P', 'H', 1, 1,    0x13, 'P', 'H', 2, 1, 0x13,
                 'P',  'H', 3,   5, 0x13, 'P',  'H', 4,   1, 0, 2},
                TextBytes("QR"),
                {0x13, 'P', 'H', 5}}),
        {0x13, 0x0C},
        // Pictures.
        {GS, 'v', '0', 0, 1, 0, 1, 0, 0x80},
        {FS, 'q', 1, 1, 0, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8},
        {FS, 'p', 1, 0x30},
        // Page mode and rotation mode.
        {0x11, 0x21, 0x11, 0x23, 0x02, 0x40, 0x02, 0x80},
        {0x11, 0x24, 0x00, 0x64, 0x00, 0xC8},
        {0x11, 0x25, 3},
        {0x11, 0x0C},
        {0x11, 0x22},
        {0x13, 'D', 0x13, 'v', 0, 'A', 'B', LF},
        {0x13, 'D', ESC, 'b', 0, 2, 1, 2, 0x89, 0x0C, 0x88, '3', 0x03, 0x0B},
        {0x0B},
        // Status.
        {DLE, EOT, 1},
        {DLE, EOT, 5},
    };
    // Only the reading of commands is checked here, not the picture. The rfind call with position
    // 0 asks whether the name starts with "code table ", the one kind of entry that is tolerated.
    for (const Bytes& sequence : sequences) {
        // Page mode, rotation mode and the bold dialect outlast the command that sets them, so
        // sharing a printer would let one row change how the next is read.
        VirtualPrinter printer;
        PrintReceipts(sequence, &printer);
        // A code table selected that this machine cannot draw is listed by its name, once.
        for (const UnknownSequence& unknown : printer.unknown())
            EXPECT_EQ(unknown.name.rfind("code table ", 0), 0u)
                << Hex(sequence) << ": " << DescribeUnknown(unknown);
    }
}

// Offsets count bytes from the start of the stream. In the row with two bad commands ESC % X fills
// bytes 0 to 2, so GS V 9 is listed at 3. Bytes after an unknown sequence are read afresh: the 'A'
// behind ESC 99 is not in its entry.
TEST(VirtualPrinterStream, UnknownSequencesAreListedWithTheirOffsets) {
    struct Case {
        Bytes bytes;
        // The entries expected, in stream order. The last row announces 1 x 5 = 5 bytes of picture
        // data but brings one, so header and data are listed together from offset 1.
        std::vector<UnknownSequence> listed;
    } cases[] = {
        {{ESC, 0x99, 'A'}, {{0, {ESC, 0x99}}}},
        {Concat({TextBytes("AB"), {0x07}}), {{2, {0x07}}}},
        {{DLE, 0x05, ESC, 'a', 7}, {{0, {DLE, 0x05}}, {2, {ESC, 'a', 7}}}},
        {{GS, 'v', '1'}, {{0, {GS, 'v', '1'}}}},
        {{0x11, 0x25, 4}, {{0, {0x11, 0x25, 4}}}},
        {{ESC, '%', 'X', GS, 'V', 9}, {{0, {ESC, '%', 'X'}}, {3, {GS, 'V', 9}}}},
        // A command the stream ends inside of is listed whole at the end.
        {{'A', GS, 'v', '0', 0, 1, 0, 5, 0, 0xFF}, {{1, {GS, 'v', '0', 0, 1, 0, 5, 0, 0xFF}}}},
    };
    for (const Case& c : cases) {
        VirtualPrinter printer;
        PrintReceipts(c.bytes, &printer);
        // The sizes have to agree before the loop below indexes both lists.
        ASSERT_EQ(printer.unknown().size(), c.listed.size()) << Hex(c.bytes);
        for (size_t i = 0; i < c.listed.size(); ++i) {
            EXPECT_EQ(printer.unknown()[i].offset, c.listed[i].offset) << Hex(c.bytes);
            EXPECT_EQ(printer.unknown()[i].bytes, c.listed[i].bytes) << Hex(c.bytes);
        }
    }
    // The offset is written in decimal and the bytes as two-digit upper-case hexadecimal.
    EXPECT_EQ(DescribeUnknown({12, {ESC, 0x99}}), "offset 12: 1B 99");
}

TEST(VirtualPrinterStream, CommandsSplitAcrossReadsPrintTheSame) {
    // The stream mixes what is easily torn apart: parameters, picture data, a two-byte character
    // and a status request. It ends with a cut, so Finish has nothing left to turn into a second
    // receipt.
    const Bytes stream = Concat({{ESC, 'a', 1, GS, '!', 0x11},
                                 SolidCell(),
                                 {LF, GS, 'v', '0', 0, 1, 0, 2, 0, 0x81, 0x18},
                                 {FS, '&', 0xD6, 0xD0, DLE, EOT, 4},
                                 TextBytes("XY"),
                                 {ESC, 'i'}});
    VirtualPrinter whole;
    const Bytes wholeReplies = whole.Feed(stream);
    whole.Finish();
    VirtualPrinter split;
    Bytes splitReplies;
    // One byte at a time puts a break at every possible place, for instance between 0xD6 and 0xD0
    // or between EOT and its 4.
    for (uint8_t byte : stream) {
        const Bytes reply = split.Feed(&byte, 1);
        splitReplies.insert(splitReplies.end(), reply.begin(), reply.end());
    }
    split.Finish();
    // The stream holds a single request, DLE EOT 4, answered by 0x12 for a printer with paper. The
    // braces make a list of one byte, not 18 bytes.
    EXPECT_EQ(wholeReplies, Bytes{0x12});
    EXPECT_EQ(splitReplies, wholeReplies);
    ASSERT_EQ(whole.receipts().size(), 1u);
    ASSERT_EQ(split.receipts().size(), 1u);
    EXPECT_EQ(split.receipts()[0].dots(), whole.receipts()[0].dots());
    EXPECT_TRUE(split.unknown().empty());
}

TEST(VirtualPrinterStream, RandomStreamsPrintTheSameHoweverTheyAreSplit) {
    // Every command byte with random parameters, so that each handler sees garbage.
    std::srand(11);
    // About a quarter of the stream is drawn from these bytes; uniform random bytes alone would
    // start far fewer commands.
    const uint8_t leads[] = {ESC, GS, FS, DLE, 0x11, 0x12, 0x13, LF, HT, 0x0B, 0x0C};
    Bytes stream;
    for (int i = 0; i < 20000; ++i)
        stream.push_back(std::rand() % 4 == 0 ? leads[std::rand() % sizeof leads]
                                              : uint8_t(std::rand()));
    VirtualPrinter whole, split;
    const Bytes wholeReplies = whole.Feed(stream);
    whole.Finish();
    Bytes splitReplies;
    for (size_t at = 0; at < stream.size();) {
        // Chunks are 1 to 37 bytes long and the last is cut to what remains. A chunk is never
        // empty, so the loop ends.
        const size_t chunk = std::min(stream.size() - at, size_t(1 + std::rand() % 37));
        const Bytes reply = split.Feed(stream.data() + at, chunk);
        splitReplies.insert(splitReplies.end(), reply.begin(), reply.end());
        at += chunk;
    }
    split.Finish();
    EXPECT_EQ(splitReplies, wholeReplies);
    ASSERT_EQ(split.receipts().size(), whole.receipts().size());
    for (size_t i = 0; i < whole.receipts().size(); ++i)
        EXPECT_EQ(split.receipts()[i].dots(), whole.receipts()[i].dots()) << "receipt " << i;
    // The descriptions contain the offsets, so these must count from the start of the stream and
    // not of the chunk.
    ASSERT_EQ(split.unknown().size(), whole.unknown().size());
    for (size_t i = 0; i < whole.unknown().size(); ++i)
        EXPECT_EQ(DescribeUnknown(split.unknown()[i]), DescribeUnknown(whole.unknown()[i]));
}

// The five cuts that follow a cell each end a receipt, while the second ESC m in a row finds
// nothing printed and adds none. The last cell has no cut, so it becomes a receipt only at Finish.
TEST(VirtualPrinterStream, EachCutEndsOneReceipt) {
    const Bytes cell = SolidCell();
    VirtualPrinter printer;
    std::vector<int> handed;
    // Receipts are numbered from 1, and the empty cut must not use up a number, or the list
    // checked below would have a gap.
    printer.OnReceipt([&](const DotSurface&, int number) { handed.push_back(number); });
    // ESC i, ESC m, GS V 0, GS V 66 n (feeds n first) and GS V 42 00; an empty cut prints no
    // receipt.
    printer.Feed(Concat({cell,
                         {ESC, 'i'},
                         cell,
                         {ESC, 'm', ESC, 'm'},
                         cell,
                         {GS, 'V', 0},
                         cell,
                         {GS, 'V', 'B', 40},
                         cell,
                         {LF, GS, 'V', 0x42, 0},
                         cell}));
    EXPECT_EQ(printer.receipts().size(), 5u);
    printer.Finish();
    ASSERT_EQ(printer.receipts().size(), 6u) << "what is left at the end is a receipt too";
    EXPECT_EQ(handed, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // Without a line feed the receipt is as high as its cell.
    EXPECT_EQ(printer.receipts()[0].height(), 24);
    // The feed counts from the top of the unfinished line, so the height is 40 and not 24 + 40 =
    // 64.
    EXPECT_EQ(printer.receipts()[3].height(), 40) << "GS V 66 40 feeds 40 dots with the line";
    // LF has already fed 30 dots and GS V 42 00 adds none.
    EXPECT_EQ(printer.receipts()[4].height(), 30);
    for (const DotSurface& receipt : printer.receipts())
        EXPECT_EQ(receipt.width(), 576);
}

TEST(VirtualPrinterStream, EndlessFeedsEndTheReceiptInsteadOfTakingAllMemory) {
    VirtualPrinter printer;
    // 300 x 250 = 75000 dots pass the limit of 65536 once. The 263rd feed reaches 65750, and the
    // 37 left over stay in an open receipt, as Finish is not called.
    const Bytes feed = {ESC, 'J', 250};
    for (int i = 0; i < 300; ++i)
        printer.Feed(Concat({SolidCell(), feed}));
    EXPECT_EQ(printer.receipts().size(), 1u);
    // The limit may be overshot by the one feed that crosses it, hence the extra 250.
    EXPECT_LE(printer.receipts().at(0).height(), (1 << 16) + 250);
}

// A printer that serves for days: garbage is listed up to a bound and counted beyond it, and
// receipts handed out one by one are not kept as well.
TEST(VirtualPrinterStream, ListingsAndReceiptsStayBoundedOverALongRun) {
    VirtualPrinter printer;
    printer.KeepReceipts(false);
    std::vector<std::pair<int, DotBox>> handed;
    // The box is measured inside the callback, because with KeepReceipts(false) the receipt cannot
    // be looked up afterwards.
    printer.OnReceipt([&](const DotSurface& receipt, int number) {
        handed.emplace_back(number, PrintedBox(receipt));
    });
    const Bytes receipt = Concat({SolidCell(), {LF, ESC, 'i'}});
    printer.Feed(Concat({receipt, receipt}));
    // Each 0x01 is an unknown sequence of its own, so the first block alone already passes the
    // bound of 10000 entries.
    const Bytes garbage(10005, 0x01);
    for (int i = 0; i < 3; ++i)
        printer.Feed(garbage);
    // Printing must go on after the listing is full, and this receipt must start at the top again,
    // as the garbage neither prints nor feeds.
    printer.Feed(receipt);
    printer.Finish();
    EXPECT_TRUE(printer.receipts().empty());
    const DotBox cell{0, 0, 12, 24};
    EXPECT_EQ(handed, (std::vector<std::pair<int, DotBox>>{{1, cell}, {2, cell}, {3, cell}}));
    ASSERT_EQ(printer.unknown().size(), 10000u);
    // The garbage starts after two receipts, so its ten-thousandth byte lies 9999 further on. The
    // list keeps the earliest entries and drops later ones.
    EXPECT_EQ(printer.unknown().back().offset, 2 * receipt.size() + 9999) << "the first ones";
    // 3 x 10005 = 30015 bytes came in and 10000 were listed, so 20015 are only counted.
    EXPECT_EQ(printer.unknownNotListed(), 3 * garbage.size() - 10000);
}

TEST(VirtualPrinterPng, PicturesAreTrueToTheDots) {
    // The picture is one byte wide and two rows high: 0x80 sets the leftmost dot of row 0 and 0x01
    // the rightmost of row 1, which are the dots (0, 0) and (7, 1) checked at the end.
    const std::vector<DotSurface> receipts = PrintReceipts(
        Concat({{GS, 'v', '0', 0, 1, 0, 2, 0, 0x80, 0x01}, {ESC, 'a', 2}, SolidCell()}));
    ASSERT_EQ(receipts.size(), 1u);
    // A receipt over a metre long (compressed for speed) and a width of no whole bytes.
    DotSurface tall(576, 9000), narrow(13, 2);
    // The modulo spreads the dots over columns 0, 468 and 359, so a mix-up of rows or columns
    // shows.
    for (int y : {0, 4500, 8999})
        tall.SetDot(y % 576, y);
    // The last dot of one row and the first of the next: a wrong row length or bit order would
    // move them.
    narrow.SetDot(12, 0);
    narrow.SetDot(0, 1);
    TempDir dir;
    // All pictures go to the same path, so each write has to replace the file before it.
    const std::string path = dir.path() + "/receipt.png";
    const std::vector<const DotSurface*> pictures = {&receipts[0], &tall, &narrow};
    for (const DotSurface* dots : pictures) {
        ASSERT_TRUE(WriteDotsPng(*dots, path));
        std::string encoded;
        ASSERT_TRUE(EncodeDotsPng(*dots, &encoded));
        const Bytes written = ReadFileBytes(path);
        EXPECT_EQ(encoded, std::string(written.begin(), written.end())) << "the same bytes";

        png_image image{};
        // libpng's simplified reader wants the structure zeroed and its version set before the
        // first call.
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
        // The format is set after the header is read and before PNG_IMAGE_SIZE, which depends on
        // it. Grey takes one byte per pixel, and the row stride 0 given below means rows without
        // padding, so y * width + x finds a pixel.
        image.format = PNG_FORMAT_GRAY;
        std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
        const int width = dots->width();
        ASSERT_EQ(int(image.width), width);
        ASSERT_EQ(int(image.height), dots->height());
        // A printed dot is black, 0, and bare paper is white, 255. ASSERT stops at the first wrong
        // pixel, as the tall picture alone has over five million.
        for (int y = 0; y < int(image.height); ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(pixels[size_t(y) * width + x], dots->Dot(x, y) ? 0 : 255)
                    << x << "," << y << " of " << width << " x " << dots->height();
    }
    EXPECT_TRUE(receipts[0].Dot(0, 0));
    EXPECT_TRUE(receipts[0].Dot(7, 1));

    // A missing folder is reported by the return value and is not created.
    EXPECT_FALSE(WriteDotsPng(receipts[0], dir.path() + "/no/such/folder/receipt.png"));
}

} // namespace
