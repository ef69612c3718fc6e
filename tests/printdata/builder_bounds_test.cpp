// Builders whose parameters size a picture or a command: extreme parameters give the stated
// result at once and with little memory, and the largest in-range builds stay within the same
// bounds. Each row runs in a child process under a time limit, so a regression fails its row
// instead of exhausting the machine or hanging the suite.
#include "orvelprintdata1.h"

#include "child_process.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

namespace {

const std::string kLargestDataMatrixLetters(1558, 'x'); // fills the 144 x 144 symbol
const std::string kLargestQrBytes(2331, '\xFF');        // fills version 40 at level M
const std::string kLongHex(100000, 'A');                // 50000 bytes, of which 255 are used

TEST(BuilderBounds, ExtremeParametersStayWithinTheStatedBounds) {
    const struct Row {
        const char* name;
        std::function<int()> build;
        int result;
    } rows[] = {
        // DataMatrix: the image, 20 + modules x module size dots, must fit 575 dots.
        {"DataMatrix ABC at INT_MAX", [] { return Data1PrintDataMatrix("ABC", INT_MAX); }, -1},
        {"DataMatrix ABC at 6551: 65530 dots, 12 GB to draw",
         [] { return Data1PrintDataMatrix("ABC", 6551); }, -1},
        {"DataMatrix ABC at 1000: 10020 dots, 300 MB to draw",
         [] { return Data1PrintDataMatrix("ABC", 1000); }, -1},
        {"DataMatrix ABC at 56: 580 dots", [] { return Data1PrintDataMatrix("ABC", 56); }, -1},
        {"DataMatrix ABC at 55: 570 dots, rows of 72 bytes",
         [] { return Data1PrintDataMatrix("ABC", 55); }, 8 + 570 * 72},
        {"DataMatrix 144 x 144 at 4: 596 dots",
         [] { return Data1PrintDataMatrix(kLargestDataMatrixLetters.c_str(), 4); }, -1},
        {"DataMatrix 144 x 144 at 3: 452 dots",
         [] { return Data1PrintDataMatrix(kLargestDataMatrixLetters.c_str(), 3); }, 8 + 452 * 57},
        {"DataMatrix of nothing at INT_MAX", [] { return Data1PrintDataMatrix("", INT_MAX); }, -1},
        // QR: the symbol is at most version 40 whatever the three numbers say.
        {"QR version 40, every number INT_MAX",
         [] { return Data1PrintQrcode(kLargestQrBytes.c_str(), INT_MAX, INT_MAX, INT_MAX); },
         8 + 177 * 23},
        {"QR version 1, every number INT_MIN",
         [] { return Data1PrintQrcode("ABC", INT_MIN, INT_MIN, INT_MIN); }, 8 + 21 * 3},
        {"QR one byte beyond version 40",
         [] { return Data1PrintQrcode((kLargestQrBytes + "\xFF").c_str(), 1, 0, 0); }, -1},
        // PDF417: only the low bytes count (module width 5, height 255 limited to the 244 rows
        // of the surface); the drawing never leaves the fixed surface.
        {"PDF417, every number INT_MAX",
         [] { return Data1PrintPDF417Bmp(INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, "41"); },
         8 + 72 * 240},
        {"PDF417, every number INT_MIN: height 0",
         [] { return Data1PrintPDF417Bmp(INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, "41"); }, 8},
        {"PDF417 of 100000 hex digits: 255 bytes used",
         [] { return Data1PrintPDF417Bmp(2, 240, 0, 0, 0, kLongHex.c_str()); }, 8 + 72 * 225},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const ChildOutcome outcome = RunInChild(
            [&] {
                const int result = r.build();
                Data1Release();
                return result == r.result ? 0 : 1;
            },
            kSmallCaseLimitMs);
        ASSERT_TRUE(outcome.finished) << outcome.Describe();
        EXPECT_EQ(outcome.exitCode, 0) << "result differs; " << outcome.Describe();
        EXPECT_LT(outcome.peakRssKb, kSmallCasePeakRssKb) << outcome.Describe();
    }
}

} // namespace
