// Every subcommand of orvel-print against the virtual printer program on TCP, read back from
// its receipts: the text view, symbols through zxing, picture dots, cuts and feeds.
#include "image_fixtures.h"
#include "test_files.h"
#include "tool_run.h"

#include <ZXing/BarcodeFormat.h>
#include <functional>
#include <gtest/gtest.h>
#include <png.h>

namespace {

using ZXing::BarcodeFormat;
using Invocation = std::vector<std::string>;

// The smallest rectangle holding every black pixel: [left, right) x [top, bottom); all 0 when
// there is none.
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Box& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};
std::ostream& operator<<(std::ostream& out, const Box& box) {
    return out << "{" << box.left << "," << box.top << "," << box.right << "," << box.bottom << "}";
}

Box InkBox(const LumImage& picture) {
    Box box{picture.width, picture.height, 0, 0};
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)] < 128) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box.right == 0 ? Box{} : box;
}

// Runs each invocation against a fresh virtual printer on TCP (--printer given last), stops
// it, and hands it to check.
void PrintAndCheck(const std::string& name, const std::vector<Invocation>& invocations,
                   const std::function<void(const VirtualPrinterRun&)>& check) {
    TempDir dir;
    VirtualPrinterRun printer(dir.path(), true);
    ASSERT_TRUE(printer.started()) << name;
    for (Invocation invocation : invocations) {
        invocation.insert(invocation.end(), {"--printer", printer.printerName()});
        const ToolRun run = RunTool(invocation);
        ASSERT_TRUE(run.finished) << name;
        ASSERT_EQ(run.status, 0) << name << ": " << run.err;
        EXPECT_EQ(run.err, "") << name;
        EXPECT_EQ(run.out, "") << name; // jobs print nothing of their own
    }
    const std::string listing = printer.Stop();
    EXPECT_EQ(listing.find("not understood"), std::string::npos) << name << ": " << listing;
    check(printer);
}

TEST(OrvelPrintSubcommands, EachPrintsWhatItSays) {
    TempDir files;
    WriteFileText(files.file("receipt.txt"), "first line\nsecond line\n");
    WriteFileBytes(
        files.file("raw.bin"),
        Concat({{0x1B, 'E', 1}, TextBytes("RAW BYTES\n"), {0x1B, 'E', 0}, TextBytes("after\n")}));
    const auto textIs = [](const std::string& expected) {
        return
            [expected](const VirtualPrinterRun& printer) { EXPECT_EQ(printer.Text(1), expected); };
    };
    const auto symbolIs = [](BarcodeFormat format, const std::string& expected) {
        return [format, expected](const VirtualPrinterRun& printer) {
            EXPECT_EQ(DecodeFormat(printer.Receipt(1), format), expected);
        };
    };
    const auto topOfText = [](const VirtualPrinterRun& printer) {
        return InkBox(printer.Receipt(1)).top;
    };
    struct Row {
        const char* name;
        std::vector<Invocation> invocations;
        std::function<void(const VirtualPrinterRun&)> check;
    } rows[] = {
        // 1-4: text from the arguments, a file and standard input, with every style option.
        {"text arguments", {{"text", "Hello,", "printer"}}, textIs("Hello, printer\n")},
        {"text -f",
         {{"text", "-f", files.file("receipt.txt")}},
         textIs("first line\nsecond line\n")},
        {"text styled",
         {{"text", "--size", "2x3", "--bold", "--underline", "--align", "right", "BIG"},
          {"text", "plain"}},
         [](const VirtualPrinterRun& printer) {
             EXPECT_EQ(printer.Text(1), "BIG\nplain\n");
             // Right-aligned, the big cells end at the paper's edge; the next job starts from
             // plain settings again, at the left.
             const Box all = InkBox(printer.Receipt(1));
             EXPECT_LT(all.left, 4) << all;
             EXPECT_GT(all.right, 570) << all;
         }},
        {"text --cut",
         {{"text", "--cut", "one"}, {"text", "two"}},
         [](const VirtualPrinterRun& printer) {
             EXPECT_EQ(printer.Text(1), "one\n\n"); // the fed lines show as one empty line
             EXPECT_EQ(printer.Text(2), "two\n");
         }},
        // 5-6: the two ways of a QR code, each decoded.
        {"qr (the SDK encodes)",
         {{"qr", "--size", "5", "https://orvel.example/qr"}},
         symbolIs(BarcodeFormat::QRCode, "https://orvel.example/qr")},
        {"qr --level H (the printer encodes)",
         {{"qr", "--level", "H", "LEVEL H 123"}},
         symbolIs(BarcodeFormat::QRCode, "LEVEL H 123")},
        // 7-8: the printer-side PDF417 and the host-built DataMatrix.
        {"pdf417",
         {{"pdf417", "--width", "3", "PDF417 FROM THE SHELL"}},
         symbolIs(BarcodeFormat::PDF417, "PDF417 FROM THE SHELL")},
        {"datamatrix",
         {{"datamatrix", "--module", "5", "DM 2026"}},
         symbolIs(BarcodeFormat::DataMatrix, "DM 2026")},
        // 9: raw bytes go as they are: bold on, a line, bold off, a line.
        {"raw", {{"raw", files.file("raw.bin")}}, textIs("RAW BYTES\nafter\n")},
        // 10-11: a cut ends a receipt; --partial too.
        {"cut",
         {{"text", "A"}, {"cut"}, {"text", "B"}, {"cut", "--partial", "--feed", "0"}},
         [](const VirtualPrinterRun& printer) {
             EXPECT_EQ(printer.Text(1), "A\n\n");
             EXPECT_EQ(printer.Text(2), "B\n");
         }},
        // 12-13: feeds move the next line down by their lines (30 dots each) or dots.
        {"feed lines",
         {{"feed", "3"}, {"text", "X"}},
         [&](const VirtualPrinterRun& printer) { EXPECT_EQ(topOfText(printer), 90 + 4); }},
        {"feed dots",
         {{"feed", "--dots", "200"}, {"text", "X"}},
         [&](const VirtualPrinterRun& printer) { EXPECT_EQ(topOfText(printer), 200 + 4); }},
    };
    for (const Row& row : rows)
        PrintAndCheck(row.name, row.invocations, row.check);
}

// Every type Print1Dbar takes by name (7 and 8 have no symbology the decoder knows), read back
// with its check digit where the symbology has one.
TEST(OrvelPrintSubcommands, BarcodeTypesDecode) {
    struct Row {
        const char* type;
        const char* data;
        BarcodeFormat format;
        const char* decoded;
    } rows[] = {
        {"upc-a", "03600029145", BarcodeFormat::UPCA, "036000291452"},
        {"1", "01234500006", BarcodeFormat::UPCE, "01234565"}, // upc-e by number
        {"ean13", "400638133393", BarcodeFormat::EAN13, "4006381333931"},
        {"ean8", "9638507", BarcodeFormat::EAN8, "96385074"},
        {"code39", "ORVEL-39", BarcodeFormat::Code39, "ORVEL-39"},
        {"itf", "12345678", BarcodeFormat::ITF, "12345678"},
        {"codabar", "A40156B", BarcodeFormat::Codabar, "40156"},
        {"code93", "CODE93", BarcodeFormat::Code93, "CODE93"},
        {"code128", "Orvel-128", BarcodeFormat::Code128, "Orvel-128"},
        {"10", "0123456789", BarcodeFormat::Code128, "0123456789"},
    };
    for (const Row& row : rows)
        PrintAndCheck(row.type, {{"barcode", "--type", row.type, "--height", "60", row.data}},
                      [&](const VirtualPrinterRun& printer) {
                          EXPECT_EQ(DecodeFormat(printer.Receipt(1), row.format), row.decoded)
                              << row.type;
                      });
}

// A 64 x 32 black block on white, as PNG of several colour types and depths, BMP and JPEG of
// several kinds, prints dot for dot at the left; --fit scales it down, --align centres it.
TEST(OrvelPrintSubcommands, PicturesPrintTheirDots) {
    TempDir files;
    const auto block = [](int x, int y) { return x >= 8 && x < 72 && y >= 4 && y < 36; };
    Bytes rgb, gray, oneBit(10 * 40, 0xFF), indices, cmyk;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) {
            const uint8_t v = block(x, y) ? 0 : 255;
            rgb.insert(rgb.end(), {v, v, v});
            gray.push_back(v);
            if (block(x, y)) oneBit[size_t(y) * 10 + size_t(x / 8)] &= uint8_t(~(0x80 >> x % 8));
            indices.push_back(block(x, y) ? 1 : 0);
            // Adobe's inverted CMYK, as libjpeg writes it: 255 no ink, K 0 full black.
            cmyk.insert(cmyk.end(), {255, 255, 255, v});
        }
    WritePng(files.file("block.png"), 80, 40, PNG_COLOR_TYPE_RGB, 8, rgb);
    WritePng(files.file("gray.png"), 80, 40, PNG_COLOR_TYPE_GRAY, 8, gray);
    WritePng(files.file("one-bit.png"), 80, 40, PNG_COLOR_TYPE_GRAY, 1, oneBit);
    WritePng(files.file("palette.png"), 80, 40, PNG_COLOR_TYPE_PALETTE, 8, indices,
             {255, 255, 255, 0, 0, 0});
    WriteJpeg(files.file("block.jpg"), 80, 40, 3, rgb);
    WriteJpeg(files.file("gray.jpg"), 80, 40, 1, gray);
    WriteJpeg(files.file("progressive.jpg"), 80, 40, 3, rgb, 0, 1, 1, true);
    WriteJpeg(files.file("cmyk.jpg"), 80, 40, 4, cmyk);
    WriteFileBytes(files.file("block.bmp"),
                   MakeBmp(80, 40, 24, {}, Rows24(80, 40, [&](int x, int y) {
                               const uint8_t v = block(x, y) ? 0 : 255;
                               return Bgr{v, v, v};
                           })));
    struct Row {
        std::vector<std::string> options;
        const char* file;
        Box box; // left, top, right, bottom of the ink
    } rows[] = {
        {{}, "block.png", {8, 4, 72, 36}},
        {{}, "block.bmp", {8, 4, 72, 36}},
        {{}, "block.jpg", {8, 4, 72, 36}},
        // Gray and 1-bit logos, palettes, and the JPEG kinds beside baseline colour.
        {{}, "gray.png", {8, 4, 72, 36}},
        {{}, "one-bit.png", {8, 4, 72, 36}},
        {{}, "palette.png", {8, 4, 72, 36}},
        {{}, "gray.jpg", {8, 4, 72, 36}},
        {{}, "progressive.jpg", {8, 4, 72, 36}},
        {{}, "cmyk.jpg", {8, 4, 72, 36}},
        // 80 dots wide fitted to 40: half size.
        {{"--fit", "40"}, "block.png", {4, 2, 36, 18}},
        // The 80-dot picture centred on 576 dots starts at 248.
        {{"--align", "center"}, "block.png", {248 + 8, 4, 248 + 72, 36}},
    };
    for (const Row& row : rows) {
        Invocation invocation = {"picture"};
        invocation.insert(invocation.end(), row.options.begin(), row.options.end());
        invocation.push_back(files.file(row.file));
        PrintAndCheck(row.file, {invocation}, [&](const VirtualPrinterRun& printer) {
            EXPECT_EQ(InkBox(printer.Receipt(1)), row.box) << row.file << " " << row.options.size();
        });
    }
}

// A picture taller than one band (384 rows) goes as several rasters that join without a seam.
TEST(OrvelPrintSubcommands, TallPictureBandsJoinWithoutASeam) {
    TempDir files;
    constexpr int kWidth = 20, kHeight = 900;
    WritePng(files.file("tall.png"), kWidth, kHeight, PNG_COLOR_TYPE_RGB, 8,
             Bytes(size_t(kWidth) * kHeight * 3, 0));
    PrintAndCheck("tall", {{"picture", files.file("tall.png")}}, [](const VirtualPrinterRun& p) {
        const LumImage receipt = p.Receipt(1);
        ASSERT_EQ(InkBox(receipt), (Box{0, 0, kWidth, kHeight}));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                ASSERT_LT(receipt.pixels[size_t(y) * 576 + size_t(x)], 128) << x << "," << y;
    });
}

// A mid-gray picture: the threshold makes it one colour, error diffusion a pattern of both.
TEST(OrvelPrintSubcommands, PictureDitherMethodsReachTheConversion) {
    TempDir files;
    WritePng(files.file("gray.png"), 64, 64, PNG_COLOR_TYPE_RGB, 8, Bytes(64 * 64 * 3, 120));
    for (const char* method : {"threshold", "floyd-steinberg", "atkinson", "floyd-steinberg-rows"})
        PrintAndCheck(
            method, {{"picture", "--dither", method, files.file("gray.png")}},
            [&](const VirtualPrinterRun& printer) {
                const LumImage receipt = printer.Receipt(1);
                ASSERT_GE(receipt.height, 64) << method;
                bool black = false, white = false;
                for (int y = 0; y < 64; ++y)
                    for (int x = 0; x < 64; ++x)
                        (receipt.pixels[size_t(y) * 576 + size_t(x)] < 128 ? black : white) = true;
                EXPECT_EQ(black && white, std::string(method) != "threshold") << method;
            });
}

} // namespace
