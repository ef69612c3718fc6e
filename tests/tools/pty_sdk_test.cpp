// End to end: the real SDK prints over a pseudo-terminal to the virtual printer (served in this
// process, or by the command-line program), and the receipts, answers and listings are checked.
// SDK command functions that this build does not hold yet are looked up by name and their
// checks skipped until they exist.
#include "connection/link_state.h"
#include "orvelprintsdk.h"
#include "png_output.h"
#include "printed_dots.h"
#include "program_output.h"
#include "pty_server.h"
#include "test_files.h"

#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The virtual printer answers within a millisecond: poll for replies every 20 ms, not 300.
constexpr int kReplyBudgetMs = 200;

// PrintTransmit takes a pointer to writable chars, so a copy is handed over and the caller's bytes
// stay as they are. The tests expect 0 for success.
int Send(const Bytes& bytes) {
    Bytes copy = bytes;
    return PrintTransmit(reinterpret_cast<char*>(copy.data()), int(copy.size()));
}

// A request and its reply: everything sent before it has been interpreted when it returns.
Bytes Ask(const Bytes& request, int size = 32) {
    Bytes copy = request;
    Bytes reply(size_t(size), 0);
    const int got = GetTransmit(reinterpret_cast<char*>(copy.data()), int(copy.size()),
                                reinterpret_cast<char*>(reply.data()), size);
    // size is the room for the reply, cut here to what arrived. A result of 0 or less gives an
    // empty reply, which then fails the caller's comparison.
    reply.resize(got > 0 ? size_t(got) : 0);
    return reply;
}

// Joins the SDK to a printer in this process: what the SDK writes to the terminal at
// server_.path() reaches printer_, and answers come back the same way. The server has to start
// before the SDK is given its path. A test that looks at receipts or the unknown list first sends
// an Ask, so that its earlier bytes have been interpreted, and then calls Finish.
class VirtualPrinterOverPty : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server_.Start(&error)) << error;
        ASSERT_EQ(SetDevname(2, server_.path().c_str(), 0), 0);
        ASSERT_EQ(SetInit(), 0);
        m_Timeout = kReplyBudgetMs;
    }
    void TearDown() override {
        SetClose();
        server_.Stop();
    }
    // The receipts so far, the stream finished.
    std::vector<DotSurface> Finish() {
        // With the server stopped, the printer can be used here without WithPrinter. Requests get
        // no answer after this, and TearDown calls Stop a second time.
        server_.Stop();
        printer_.Finish();
        return printer_.receipts();
    }
    void Set(const std::string& condition) {
        server_.WithPrinter([&](VirtualPrinter& printer) {
            // Goes back to "ready" first, so a condition does not add to the one before. The
            // ASSERT below leaves only the lambda: a wrong name fails the test, but Set returns
            // and the test goes on.
            ApplyCondition(&printer.conditions(), "ready");
            ASSERT_TRUE(ApplyCondition(&printer.conditions(), condition)) << condition;
        });
    }

    // Declared before server_, which is given its address: members are destroyed in reverse order,
    // so the printer outlives the server.
    VirtualPrinter printer_;
    PtyPrinterServer server_{&printer_};
};

TEST_F(VirtualPrinterOverPty, TextLandsWhereTheCommandsPutIt) {
    // Solid cells (reverse spaces) show the placement exactly.
    ASSERT_EQ(Send({ESC, 'a', 1, GS, 'B', 1}), 0);
    // A second argument of 0 ends the line, 1 does not. The 12-dot cell is centred at (576 - 12) /
    // 2 = 282. A 30-dot line feed then puts the double-size cell, 24 x 48, on rows 30 to 77, and
    // that taller line moves on by 48 to row 78.
    ASSERT_EQ(PrintString(" ", 0), 0);
    ASSERT_EQ(Send({ESC, 'a', 2, GS, '!', 0x11}), 0);
    ASSERT_EQ(PrintString(" ", 0), 0);
    ASSERT_EQ(Send({ESC, 'a', 0, GS, '!', 0, GS, 'L', 100, 0}), 0);
    ASSERT_EQ(PrintString("  ", 1), 0);
    ASSERT_EQ(Send({LF, GS, 'L', 0, 0, GS, 'B', 0, ESC, 'i'}), 0);
    ASSERT_EQ(PrintString("second receipt", 0), 0);
    ASSERT_EQ(Ask({DLE, EOT, 1}), Bytes{0x16});
    const std::vector<DotSurface> receipts = Finish();
    ASSERT_EQ(receipts.size(), 2u);
    const DotSurface& first = receipts[0];
    auto solid = [&](int left, int top, int right, int bottom) {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (!first.Dot(x, y)) return false;
        // The dots just beyond the left, right and bottom edges must be blank, so a cell that is
        // too large fails as well. For the right-aligned cell right is 576, past the paper, and
        // Dot has to give false there.
        return !first.Dot(left - 1, top) && !first.Dot(right, top) && !first.Dot(left, bottom);
    };
    EXPECT_TRUE(solid(282, 0, 294, 24)) << "centred font A cell";
    EXPECT_TRUE(solid(552, 30, 576, 78)) << "right-aligned double-size cell on the next line";
    EXPECT_TRUE(solid(100, 78, 124, 102)) << "two cells after the left margin";
    EXPECT_EQ(PrintedBox(first), (DotBox{100, 0, 576, 102}));
    const DotBox text = PrintedBox(receipts[1]);
    EXPECT_LT(text.left, 12) << "the second receipt starts at the top left, margin and size reset";
    EXPECT_LE(text.bottom, 24);
    EXPECT_LE(text.right, 14 * 12);
    EXPECT_TRUE(printer_.unknown().empty());
}

TEST_F(VirtualPrinterOverPty, StatusRequestsGetTheConfiguredAnswers) {
    Set("cover-open");
    EXPECT_EQ(Ask({DLE, EOT, 2}), Bytes{0x16});
    Set("paper-end");
    EXPECT_EQ(Ask({DLE, EOT, 4}), Bytes{0x72});
    ASSERT_EQ(Send(Concat({{0x13, 'u', 4}, TextBytes("TILL")})), 0);
    EXPECT_EQ(Ask({0x13, 'v'}), TextBytes("TILL"));
    EXPECT_EQ(Ask({GS, 'I', 0x43}), TextBytes("VP-80"));

    const std::pair<const char*, int> codes[] = {
        {"ready", 0},        {"offline", 2},           {"cover-open", 3},
        {"cutter-error", 4}, {"recoverable-error", 5}, {"error", 6},
        {"paper-end", 7},    {"paper-near-end", 8},
    };
    for (const auto& [condition, code] : codes) {
        Set(condition);
        EXPECT_EQ(GetStatus(), code) << condition;
    }
    // The two calls number their results differently: 4 is a cutter error from GetStatus but
    // special-81 from GetStatusspecial, so the tables cannot be merged.
    const std::pair<const char*, int> specialCodes[] = {
        {"ready", 0},      {"special-81", 4}, {"special-01", 5},
        {"special-08", 6}, {"special-02", 7}, {"special-04", 8},
    };
    for (const auto& [condition, code] : specialCodes) {
        Set(condition);
        EXPECT_EQ(GetStatusspecial(), code) << condition;
    }
}

TEST_F(VirtualPrinterOverPty, UnknownSequencesAreListed) {
    ASSERT_EQ(PrintString("AB", 1), 0);
    // Offsets count from the start of the stream: AB takes 0 and 1 with no line feed after it, so
    // ESC 99 starts at 2 and GS v 7 at 4.
    ASSERT_EQ(Send({ESC, 0x99, GS, 'v', '7'}), 0);
    Ask({DLE, EOT, 1});
    Finish();
    ASSERT_EQ(printer_.unknown().size(), 2u);
    EXPECT_EQ(DescribeUnknown(printer_.unknown()[0]), "offset 2: 1B 99");
    EXPECT_EQ(DescribeUnknown(printer_.unknown()[1]), "offset 4: 1D 76 37");
}

// Each symbol command of the SDK on its own receipt, read back by the decoder.
TEST_F(VirtualPrinterOverPty, SdkSymbolsDecodeToWhatWasPrinted) {
    using ZXing::BarcodeFormat;
    struct Symbol {
        const char* name;
        // Held as a function so that the call runs in the loop below, where the cut after each
        // symbol keeps receipt and table row at the same index.
        std::function<int()> print;
        BarcodeFormat format;
        std::string text;
    } symbols[] = {
        {"PrintQrcode", [&] { return PrintQrcode("HOST QR 0042", 4, 0, 0); }, BarcodeFormat::QRCode,
         "HOST QR 0042"},
        {"PrintQrcodeII", [&] { return PrintQrcodeII("PRINTER QR", 10, 4); }, BarcodeFormat::QRCode,
         "PRINTER QR"},
        {"PrintPdf417", [&] { return PrintPdf417(2, 3, 0, 0, "PDF417 THROUGH THE SDK"); },
         BarcodeFormat::PDF417, "PDF417 THROUGH THE SDK"},
        {"PrintDataMatrix", [&] { return PrintDataMatrix("DM 123", 4); }, BarcodeFormat::DataMatrix,
         "DM 123"},
        {"Print1Dbar", [&] { return Print1Dbar(2, 80, 0, 2, 10, "ORVEL-128"); },
         BarcodeFormat::Code128, "ORVEL-128"},
    };
    for (const Symbol& symbol : symbols) {
        ASSERT_EQ(symbol.print(), 0) << symbol.name;
        ASSERT_EQ(Send({ESC, 'i'}), 0);
    }
    Ask({DLE, EOT, 1});
    const std::vector<DotSurface> receipts = Finish();
    // The message is evaluated only when the check fails, so at(0) is not reached on an empty
    // list.
    EXPECT_TRUE(printer_.unknown().empty()) << DescribeUnknown(printer_.unknown().at(0));
    ASSERT_EQ(receipts.size(), std::size(symbols));
    size_t next = 0;
    for (const Symbol& symbol : symbols)
        EXPECT_EQ(DecodeReceiptText(receipts[next++], symbol.format), symbol.text) << symbol.name;
}

TEST_F(VirtualPrinterOverPty, BmpPicturesPrintDotForDot) {
    // 8 x 2 dots, 1 bit, dark-first palette; stored rows bottom first: 80 then 40, so the top
    // row prints every dot but the second, the bottom row every dot but the first.
    Bytes bmp(62 + 8, 0);
    // The dots start at 62: 14 bytes of file header, 40 of info header and two palette entries of
    // 4. Rows are padded to 4 bytes, hence 8 more for two rows. Entry 1 is white, so a set bit
    // stays blank: 0x80 at 62, the bottom row, leaves out the first dot.
    bmp[0] = 'B', bmp[1] = 'M', bmp[2] = uint8_t(bmp.size()), bmp[10] = 62, bmp[14] = 40;
    bmp[18] = 8, bmp[22] = 2, bmp[26] = 1, bmp[28] = 1;
    bmp[58] = bmp[59] = bmp[60] = 0xFF; // palette: black, white
    bmp[62] = 0x80, bmp[66] = 0x40;
    TempDir dir;
    WriteFileBytes(dir.file("two_rows.bmp"), bmp);
    ASSERT_EQ(PrintDiskbmpfile(dir.file("two_rows.bmp").c_str()), 0);
    Ask({DLE, EOT, 1});
    const std::vector<DotSurface> receipts = Finish();
    ASSERT_EQ(receipts.size(), 1u);
    EXPECT_EQ(PrintedDots(receipts[0]), TwoRowPictureDots());
}

// The command-line program: serves a terminal, writes one PNG per cut and lists what it did
// not understand when it is stopped.
TEST(VirtualPrinterProgram, ServesAPtyAndWritesAReceiptPerCut) {
    TempDir dir;
    const ProgramOutput started = StartVirtualPrinter(
        {"--pty", "--out", dir.file("receipt.png"), "--status", "paper-near-end"});
    ASSERT_GE(started.child, 0);
    const pid_t child = started.child;
    FILE* output = started.output;
    ASSERT_NE(output, nullptr);
    char line[512] = {};
    ASSERT_NE(fgets(line, sizeof line, output), nullptr);
    std::string path(line);
    // The program's first line is the terminal's path. For a line of nothing but a newline npos +
    // 1 wraps to 0, and the whole string is erased.
    path.erase(path.find_last_not_of('\n') + 1);

    ASSERT_EQ(SetDevname(2, path.c_str(), 0), 0);
    ASSERT_EQ(SetInit(), 0);
    m_Timeout = kReplyBudgetMs;
    ASSERT_EQ(Send({ESC, 'a', 1, GS, 'B', 1}), 0);
    ASSERT_EQ(PrintString(" ", 0), 0);
    // The unknown pair sits at offset 10, after 3 + 3 bytes of settings, 2 for the space and its
    // line feed and 2 for the cut. Centring and reverse are not set again, so the second receipt
    // also shows that both last over a cut.
    ASSERT_EQ(Send({ESC, 'i', ESC, 0x99}), 0);
    ASSERT_EQ(PrintString(" ", 0), 0);
    EXPECT_EQ(Ask({DLE, EOT, 4}), Bytes{0x1E});
    SetClose();
    const ProgramStopped stopped = StopVirtualPrinter(started, 1000, 5000);
    const std::string& listing = stopped.listing;
    ASSERT_EQ(stopped.reaped, child);
    EXPECT_TRUE(WIFEXITED(stopped.status) && WEXITSTATUS(stopped.status) == 0) << listing;
    EXPECT_NE(listing.find("offset 10: 1B 99"), std::string::npos) << listing;

    for (const char* name : {"receipt.png", "receipt-2.png"}) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, dir.file(name).c_str())) << name;
        // Set between the two read calls because PNG_IMAGE_SIZE depends on it. One grey byte a dot
        // makes the index x + y * 576 used below.
        image.format = PNG_FORMAT_GRAY;
        std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
        EXPECT_EQ(int(image.width), 576);
        EXPECT_EQ(pixels[282], 0) << name << ": the centred cell";
        EXPECT_EQ(pixels[293 + 23 * 576], 0) << name;
        EXPECT_EQ(pixels[281], 255) << name;
        EXPECT_EQ(pixels[294], 255) << name;
    }
}

TEST(VirtualPrinterProgram, RendersACaptureFileAndLeavesOtherFilesAlone) {
    TempDir dir;
    // The stray 07 follows the 7 bytes of SolidCell and 2 of the cut, so it is listed at offset 9.
    WriteFileBytes(dir.file("capture.bin"), Concat({SolidCell(), {ESC, 'i', 0x07}, SolidCell()}));
    WriteFileText(dir.file("taken"), "not a link");
    const std::string program = std::string(ORVEL_TEST_BIN_DIR) + "/orvel-virtual-printer";
    const std::string run =
        program + " --capture " + dir.file("capture.bin") + " --out " + dir.file("r.png");
    FILE* output = popen(run.c_str(), "r");
    ASSERT_NE(output, nullptr);
    std::string listing;
    char line[512];
    while (fgets(line, sizeof line, output))
        listing += line;
    // The output is read to its end first; pclose then waits for the program and returns its exit
    // status.
    EXPECT_EQ(pclose(output), 0) << listing;
    EXPECT_TRUE(FileExists(dir.file("r.png")));
    EXPECT_TRUE(FileExists(dir.file("r-2.png")));
    EXPECT_NE(listing.find("offset 9: 07"), std::string::npos) << listing;

    // --link never replaces a file that is not a link.
    EXPECT_NE(
        std::system((program + " --pty --link " + dir.file("taken") + " 2>/dev/null").c_str()), 0);
    EXPECT_EQ(ReadFileBytes(dir.file("taken")), TextBytes("not a link"));
}

} // namespace
