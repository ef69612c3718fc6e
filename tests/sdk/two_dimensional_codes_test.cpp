// PDF417 and QR drawn by the printer, and the host-encoded QR in the QR module command.
#include "child_process.h"
#include "escpos_bytes.h"
#include "orvelprintsdk.h"
#include "printer_fixture.h"
#include "qr_symbol_check.h"
#include "qrencode/qr_module_command.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

// Captures what the PDF417 and QR calls send and compares it with commands built by hand, with a
// reference symbol or with the decoded text. Sent collects the output of a successful call and
// empties the capture, so the following check starts clean. ExpectNothingSent covers refusals by
// sending a known command afterwards. The extreme arguments run in child processes, with their
// output read by the parent over the same printer.
class TwoDimensionalCodes : public PrinterOnDeviceFile {
  protected:
    // What one call sent, the call's result checked.
    Bytes Sent(int result, size_t length) {
        // The call has already run as an argument by the time this body starts; what remains is to
        // check its result and wait for its bytes.
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(printer.waitForBytes(length));
        Bytes bytes = printer.received();
        printer.clear();
        return bytes;
    }

    // A call that must send nothing: the next command arrives alone.
    void ExpectNothingSent(int result) {
        EXPECT_EQ(result, 1);
        // A marker with known bytes replaces waiting for silence: anything the refused call had
        // sent would arrive ahead of it and break the comparison.
        ASSERT_EQ(PrintRemainQR(), 0);
        ASSERT_TRUE(printer.waitForBytes(2));
        EXPECT_EQ(printer.received(), (Bytes{0x13, 0x0C}));
        printer.clear();
    }
};

// Opens each of the five parts of the PrintQrcodeII command.
const Bytes kQrII = {0x13, 0x50, 0x48};

TEST_F(TwoDimensionalCodes, PrintQrcodeIICommand) {
    // As long as the largest length in the rows, so no call reads past the text.
    const std::string data(300, 'q');
    struct Row {
        const char* name;
        int length, size;
        Bytes sizeByte;
        int copied;
    };
    // The length goes out as a single byte and decides how much is copied: 300 - 256 = 44. Sizes
    // outside 1 to 16 become 5, as 0 and 17 show.
    const Row rows[] = {
        {"length 300 and size 0: L = 300 mod 256, s = 5", 300, 0, {0x05}, 44},
        {"size 16 kept", 3, 16, {0x10}, 3},
        {"size 1 kept", 3, 1, {0x01}, 3},
        {"size 17 becomes 5", 3, 17, {0x05}, 3},
        {"length 0", 0, 4, {0x04}, 0},
    };
    for (const Row& r : rows) {
        // The fixed parts take 5 + 5 + 5 + 7 + 4 = 26 bytes, so the first row expects 26 + 44 =
        // 70.
        const Bytes expected = Concat({kQrII,
                                       {0x01, 0x01},
                                       kQrII,
                                       {0x02, 0x01},
                                       kQrII,
                                       {0x03},
                                       r.sizeByte,
                                       kQrII,
                                       {0x04, 0x01, 0x00, static_cast<uint8_t>(r.copied)},
                                       Bytes(r.copied, 'q'),
                                       kQrII,
                                       {0x05}});
        EXPECT_EQ(Hex(Sent(PrintQrcodeII(data.c_str(), r.length, r.size), expected.size())),
                  Hex(expected))
            << r.name;
    }
    // A negative length is refused, unlike length 0, which still sends the complete command
    // without data.
    ExpectNothingSent(PrintQrcodeII(data.c_str(), -1, 4));
    ExpectNothingSent(PrintQrcodeII(nullptr, 3, 4));
}

TEST_F(TwoDimensionalCodes, PrintRemainQRCommand) {
    EXPECT_EQ(Sent(PrintRemainQR(), 2), (Bytes{0x13, 0x0C}));
}

TEST_F(TwoDimensionalCodes, PrintPdf417Commands) {
    struct Row {
        const char* name;
        int width, height, first, second;
        std::string text;
        Bytes settings;
    };
    // Widths 1 and 9 fall outside the accepted range and become 2. The other numbers are cut to
    // their low byte: 300 becomes 0x2C, and both 0x1FF and -1 become 0xFF.
    const Row rows[] = {
        {"width 9 becomes 2, height 300 its low byte",
         9,
         300,
         1,
         2,
         "PDF",
         {GS, 0x77, 0x02, GS, 0x68, 0x2C}},
        {"width 6 kept; arguments as low bytes",
         6,
         3,
         0x1FF,
         -1,
         "x",
         {GS, 0x77, 0x06, GS, 0x68, 0x03}},
        {"width 1 becomes 2", 1, 8, 0, 0, "", {GS, 0x77, 0x02, GS, 0x68, 0x08}},
        {"122 bytes are sent whole",
         2,
         8,
         0,
         0,
         std::string(122, 'p'),
         {GS, 0x77, 0x02, GS, 0x68, 0x08}},
    };
    for (const Row& r : rows) {
        // Six bytes of settings, six of code header, then the text. Header and text share the
        // 128-byte limit, which leaves 122 for the text.
        const Bytes expected =
            Concat({r.settings,
                    {GS, 0x6B, 0x4C, static_cast<uint8_t>(r.first & 0xFF),
                     static_cast<uint8_t>(r.second & 0xFF), static_cast<uint8_t>(r.text.size())},
                    TextBytes(r.text)});
        EXPECT_EQ(Hex(Sent(PrintPdf417(r.width, r.height, r.first, r.second, r.text.c_str()),
                           expected.size())),
                  Hex(expected))
            << r.name;
    }
    // longer than the 128-byte command holds: refused, not cut
    ExpectNothingSent(PrintPdf417(2, 8, 0, 0, std::string(123, 'p').c_str()));
    ExpectNothingSent(PrintPdf417(2, 8, 0, 0, nullptr));
}

// The symbol a level-M automatic encoding of text gives, for comparison.
std::unique_ptr<CQR_Encode> Reference(const std::string& text) {
    auto qr = std::make_unique<CQR_Encode>();
    // The result is checked without ending the helper, so the caller receives an object even when
    // the encoding failed.
    EXPECT_EQ(qr->EncodeData(kQrLevelM, 0, 1, -1, text.c_str(), 0), 1);
    return qr;
}

TEST_F(TwoDimensionalCodes, PrintQrcodeCommandLayout) {
    const std::string text = "HELLO 21"; // version 1: S = 21, B = 3
    // 71 bytes are 7 of header, 21 rows of 3 bytes and 1 closing byte.
    const Bytes sent = Sent(PrintQrcode(text.c_str(), 27, 0x1234, 1), 71);
    ASSERT_EQ(sent.size(), 71u);
    EXPECT_EQ(pQR_Encode, nullptr);
    EXPECT_EQ(sent[0], 0x13);
    EXPECT_EQ(sent[1], 0x52);
    const uint8_t r = sent[2];
    // A remainder modulo 255 lies between 0 and 254, so 0xFF cannot occur.
    EXPECT_NE(r, 0xFF);
    // Standard C gives an unseeded generator the same sequence as srand(1). The comparison
    // therefore holds only if nothing in this process has called rand or srand before PrintQrcode;
    // another test drawing first would break it.
    srand(1); // the unseeded generator's sequence: the first draw of this process
    EXPECT_EQ(r, rand() % 255);
    EXPECT_EQ(sent[3] ^ kQrModuleHeaderMask, 27);
    // 24 is the row width in dots with padding, 3 bytes of 8, against the 21 real modules in the
    // next byte.
    EXPECT_EQ(sent[4] ^ kQrModuleHeaderMask, 24);
    EXPECT_EQ(sent[5] ^ kQrModuleHeaderMask, 21);
    // Just the low byte of 0x1234 is sent.
    EXPECT_EQ(sent[6] ^ kQrModuleHeaderMask, 0x34);
    EXPECT_EQ(sent[70], 0x01);

    // the rows byte by byte: masked exactly at data indices d with d mod 10 = r mod 10
    auto qr = Reference(text);
    for (int d = 0; d < 63; ++d) {
        // Rows lie one after another, 3 bytes each: d = 4 is row 1, byte 1, which holds columns 8
        // to 15.
        const int y = d / 3, k = d % 3;
        uint8_t row = 0;
        // The leftmost module goes into the highest bit. Columns 21 to 23 do not exist in the
        // symbol and stay 0.
        for (int b = 0; b < 8; ++b)
            if (8 * k + b < 21 && qr->m_byMatrix[8 * k + b][y]) row |= 0x80 >> b;
        // With r = 137 the masked indices are 7, 17, 27, 37, 47 and 57.
        const uint8_t mask = d % 10 == r % 10 ? kQrModuleDataMask : 0;
        ASSERT_EQ(sent[7 + d], row ^ mask) << "data byte " << d;
    }
}

TEST_F(TwoDimensionalCodes, PrintQrcodeSizeValueAndLastByte) {
    struct Row {
        int sizeValue, fourth;
        uint8_t sizeByte, last;
    };
    // Size values from 0 to 27 are kept, and 28 and -5 become 0. The last byte is 1 for a fourth
    // argument of exactly 1, otherwise 0.
    const Row rows[] = {{0, 1, 0, 1}, {1, 0, 1, 0}, {27, 2, 27, 0}, {28, -1, 0, 0}, {-5, 1, 0, 1}};
    for (const Row& row : rows) {
        const Bytes sent = Sent(PrintQrcode("SIZE", row.sizeValue, 0, row.fourth), 71);
        QrModuleCommand command;
        ASSERT_TRUE(ParseQrModuleCommand(sent.data(), static_cast<int>(sent.size()), &command));
        EXPECT_EQ(command.fields.size, row.sizeByte) << row.sizeValue;
        EXPECT_EQ(sent.back(), row.last) << row.fourth;
    }
}

// The captured command, unmasked, decodes to the text: the whole path from text to printer.
TEST_F(TwoDimensionalCodes, PrintQrcodeUnmaskedDecodes) {
    const std::string texts[] = {"https://example.com/receipt?id=4711", std::string(2250, 'z')};
    for (const std::string& text : texts) {
        // Taken from a separate encoding, so the size in the command is checked against something
        // other than itself.
        const int size = Reference(text)->m_iSymbolSize;
        const Bytes sent = Sent(PrintQrcode(text.c_str(), 5, 0, 0), QrModuleCommandLength(size));
        QrModuleCommand command;
        ASSERT_TRUE(ParseQrModuleCommand(sent.data(), static_cast<int>(sent.size()), &command));
        ASSERT_EQ(command.symbolSize, size);
        const int rowBytes = QrModuleRowBytes(size);
        // Padding must be light, because a dark module there would be printed beside the symbol,
        // in its quiet zone.
        for (int y = 0; y < size; ++y)
            for (int x = size; x < 8 * rowBytes; ++x)
                ASSERT_FALSE(command.Dark(x, y)) << x;
        auto decoded =
            DecodeSymbol(RenderModules(
                             size, size, [&](int x, int y) { return command.Dark(x, y); }, 1, 4),
                         SymbolKind::kQrCode);
        ASSERT_TRUE(decoded.has_value()) << "size " << size;
        EXPECT_EQ(*decoded, TextBytes(text));
    }
    // 177 modules need 22 full bytes and one more for the last module.
    EXPECT_EQ(QrModuleRowBytes(177), 23);
}

TEST_F(TwoDimensionalCodes, PrintQrcodeRefusals) {
    ExpectNothingSent(PrintQrcode("", 1, 0, 0));
    // A refusal must also leave the global encoder pointer null, as a successful call does.
    EXPECT_EQ(pQR_Encode, nullptr);
    // One byte more than the 2331 that the largest symbol holds at level M.
    ExpectNothingSent(PrintQrcode(std::string(2332, 'z').c_str(), 1, 0, 0)); // beyond 40-M
    EXPECT_EQ(pQR_Encode, nullptr);
    ExpectNothingSent(PrintQrcode(nullptr, 1, 0, 0));
    EXPECT_EQ(pQR_Encode, nullptr);
}

// Each call runs in a child process over the open link, so a call that allocates without bound
// fails its row instead of exhausting the machine or hanging the suite.
TEST_F(TwoDimensionalCodes, ExtremeParametersStayWithinTheStatedBounds) {
    // Static, so the lambdas can use these texts without capturing them.
    static const std::string kLargestQr(2331, '\xFF');      // version 40 at level M
    static const std::string kLargestDataMatrix(1558, 'x'); // the 144 x 144 symbol
    static const std::string kLongestPdf417(122, 'p');
    static const std::string kQrIIData(255, 'q');
    const struct Row {
        const char* name;
        std::function<int()> call;
        int result;
        // The Data Matrix rows straddle the width limit. ABC has 10 modules a side, and 20 dots
        // are added: 10 * 55 + 20 = 570 is printed, while 144 * 4 + 20 = 596 is refused. The
        // accepted picture takes 570 rows of 72 bytes after 8 bytes of header.
        size_t sent; // bytes the printer receives
    } rows[] = {
        {"PrintDataMatrix ABC at INT_MAX", [] { return PrintDataMatrix("ABC", INT_MAX); }, 1, 0},
        {"PrintDataMatrix ABC at 1000: 10020 dots, 300 MB to draw",
         [] { return PrintDataMatrix("ABC", 1000); }, 1, 0},
        {"PrintDataMatrix 144 x 144 at 4: 596 dots",
         [] { return PrintDataMatrix(kLargestDataMatrix.c_str(), 4); }, 1, 0},
        {"PrintDataMatrix ABC at 55: 570 dots", [] { return PrintDataMatrix("ABC", 55); }, 0,
         8 + 570 * 72},
        {"PrintQrcode version 40, every number INT_MAX",
         [] { return PrintQrcode(kLargestQr.c_str(), INT_MAX, INT_MAX, INT_MAX); }, 0,
         8 + 177 * 23},
        {"PrintQrcode, every number INT_MIN",
         [] { return PrintQrcode("ABC", INT_MIN, INT_MIN, INT_MIN); }, 0, 8 + 21 * 3},
        {"PrintPdf417 of 122 bytes, every number INT_MAX",
         [] { return PrintPdf417(INT_MAX, INT_MAX, INT_MAX, INT_MAX, kLongestPdf417.c_str()); }, 0,
         6 + 6 + 122},
        {"PrintQrcodeII, length and size INT_MAX: 255 bytes copied",
         [] { return PrintQrcodeII(kQrIIData.c_str(), INT_MAX, INT_MAX); }, 0, 22 + 255 + 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The child inherits the open descriptor, so its output reaches the parent's printer,
        // while its changes to memory are lost when it ends. The call's result comes back as an
        // exit code, 0 for a match.
        const ChildOutcome outcome =
            RunInChild([&] { return r.call() == r.result ? 0 : 1; }, kSmallCaseLimitMs);
        ASSERT_TRUE(outcome.finished) << outcome.Describe();
        EXPECT_EQ(outcome.exitCode, 0) << "result differs; " << outcome.Describe();
        // Catches a call that ends in time with the right result but used far too much memory on
        // the way.
        EXPECT_LT(outcome.peakRssKb, kSmallCasePeakRssKb) << outcome.Describe();
        if (r.sent == 0) {
            // The child has already compared the call's result, so 1 is passed just to satisfy the
            // helper; what counts is its marker command.
            ExpectNothingSent(1);
        } else {
            EXPECT_TRUE(printer.waitForBytes(r.sent));
            // Compares the whole capture, so bytes beyond the stated number fail the row too.
            EXPECT_EQ(printer.received().size(), r.sent);
            printer.clear();
        }
    }
}

// Uses no fixture, so nothing in this test opens a link. The arguments are valid ones, which
// leaves the closed link as the reason for the failures.
TEST(TwoDimensionalCodesClosed, EveryCommandFailsOnAClosedLink) {
    EXPECT_EQ(PrintQrcode("HELLO", 1, 0, 0), 1);
    EXPECT_EQ(pQR_Encode, nullptr);
    EXPECT_EQ(PrintQrcodeII("A", 1, 1), 1);
    EXPECT_EQ(PrintRemainQR(), 1);
    EXPECT_EQ(PrintPdf417(2, 8, 0, 0, "A"), 1);
}

} // namespace
