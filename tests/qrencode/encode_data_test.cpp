// EncodeData from end to end: version choice, terminator and padding, and clean failures.
#include "qrencode/qr_encode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Takes the half-open range from..to-1, widened to int to compare with plain int lists.
std::vector<int> Words(const CQR_Encode& qr, int from, int to) {
    return std::vector<int>(qr.m_byDataWords + from, qr.m_byDataWords + to);
}

// The requested version is a minimum: 0 leaves the choice to the encoder, and short data does not
// lower a request. Only autoExtend lets the version rise above a nonzero request.
TEST(QrEncodeData, VersionChoice) {
    struct Row {
        const char* name;
        std::string data;
        int version, autoExtend, expected; // expected 0: fails
    };
    // 4 mode bits, 8 count bits and 960 data bits make 972, or 122 codewords: more than the 108 of
    // version 6.
    const std::string needs7(120, 'x'); // 8-bit, 124 data codewords at M: version 7
    const Row rows[] = {
        {"ten digits: version 1", "0123456789", 0, 1, 1},
        {"requested 10 with short data: group 1 search", "HI", 10, 0, 10},
        {"requested 12, fits 10", std::string(200, 'x'), 12, 0, 12},
        {"requested 5 extended to 7", needs7, 5, 1, 7},
        {"requested 5 without extension", needs7, 5, 0, 0},
        {"requested 40", "X", 40, 0, 40},
    };
    for (const Row& r : rows) {
        // A new encoder for each row, so no result can come from the one before.
        auto qr = std::make_unique<CQR_Encode>();
        EXPECT_EQ(qr->EncodeData(kQrLevelM, r.version, r.autoExtend, -1, r.data.data(),
                                 static_cast<int>(r.data.size())),
                  r.expected != 0)
            << r.name;
        // A refusal promises nothing about a new version or size, so there is nothing more to
        // compare.
        if (r.expected == 0) continue;
        EXPECT_EQ(qr->m_iVersion, r.expected) << r.name;
        EXPECT_EQ(qr->m_iSymbolSize, 4 * r.expected + 17) << r.name;
    }
}

TEST(QrEncodeData, TerminatorAndPadCodewords) {
    auto qr = std::make_unique<CQR_Encode>();
    // 48 bits and a 4-bit terminator (byte 6), then pads from byte 7 of 16
    ASSERT_EQ(qr->EncodeData(kQrLevelM, 0, 1, -1, "0123456789", 0), 1);
    // Mode 4, count 10, three groups of three digits at 10 bits and a last digit at 4 make 48,
    // plus the terminator. The four zero bits that complete byte 6 are not counted.
    EXPECT_EQ(qr->m_iBitCount, 52);
    EXPECT_EQ(Words(*qr, 6, 16),
              (std::vector<int>{0x00, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC}));

    // 34 digits fill version 1-M exactly (4 + 10 + 110 + 4 = 128 bits): no terminator, no pad
    const std::string digits = "9999999999999999999999999999999999";
    // Eleven groups of three digits take 110 bits and the last digit 4. The 16 codewords are then
    // full, so byte 16 has to stay zero: a terminator or pad written anyway would overrun the
    // capacity.
    ASSERT_EQ(qr->EncodeData(kQrLevelM, 0, 1, -1, digits.c_str(), 0), 1);
    EXPECT_EQ(qr->m_iVersion, 1);
    EXPECT_EQ(qr->m_iBitCount, 128);
    EXPECT_EQ(Words(*qr, 15, 17), (std::vector<int>{0x79, 0x00})); // 0111 from 999, then 1001
}

TEST(QrEncodeData, FinishedMatrixIsPlainAndClearedOutside) {
    auto qr = std::make_unique<CQR_Encode>();
    // The largest version comes first to fill the matrix far beyond 21 x 21; otherwise the check
    // for cleared modules outside the small symbol could pass without any clearing.
    ASSERT_EQ(qr->EncodeData(kQrLevelL, 40, 0, -1, "LARGE", 0), 1);
    ASSERT_EQ(qr->EncodeData(kQrLevelL, 0, 1, -1, "SMALL", 0), 1);
    ASSERT_EQ(qr->m_iSymbolSize, 21);
    for (int x = 0; x < kQrMaxModuleSize; ++x)
        for (int y = 0; y < kQrMaxModuleSize; ++y) {
            const unsigned char m = qr->m_byMatrix[x][y];
            // Each module must be just 0 or 1, with no other bits left set.
            ASSERT_LE(m, 1) << x << "," << y;
            if (x >= 21 || y >= 21) {
                ASSERT_EQ(m, 0) << x << "," << y;
            }
        }
}

// Every refusal returns 0 and leaves the previous symbol as it was.
TEST(QrEncodeData, FailuresLeaveTheMatrixUntouched) {
    struct Row {
        const char* name;
        int level, version, autoExtend, mask;
        std::string data;
        int length; // -1: the data's size
    };
    std::string alternating; // kanji and digit alternating: joins into one 8-bit segment
    // Each round adds 3 bytes, a two-byte kanji and a digit. The total stays within the length
    // limit, so the refusal has to come from capacity: as 8-bit data even version 40 at L holds
    // only 2953 bytes.
    while (alternating.size() + 3 <= kQrMaxInputLength)
        alternating += "\x88\x9f"
                       "1";
    const Row rows[] = {
        {"empty text", kQrLevelM, 0, 1, -1, "", 0},
        {"2954 bytes at L", kQrLevelL, 0, 1, -1, std::string(2954, 'x'), -1},
        {"2332 bytes at M", kQrLevelM, 0, 1, -1, std::string(2332, 'x'), -1},
        {"version 1 too small, no extension", kQrLevelM, 1, 0, -1, std::string(40, 'x'), -1},
        {"7090 digits: longer than any symbol holds", kQrLevelL, 0, 1, -1, std::string(7090, '1'),
         -1},
        {"7089 bytes of alternating classes", kQrLevelL, 0, 1, -1, alternating, -1},
        {"level -1", -1, 0, 1, -1, "A", -1},
        {"level 4", 4, 0, 1, -1, "A", -1},
        {"version -1", kQrLevelM, -1, 1, -1, "A", -1},
        {"version 41", kQrLevelM, 41, 1, -1, "A", -1},
        {"mask -2", kQrLevelM, 0, 1, -2, "A", -1},
        {"mask 8", kQrLevelM, 0, 1, 8, "A", -1},
    };
    auto qr = std::make_unique<CQR_Encode>();
    ASSERT_EQ(qr->EncodeData(kQrLevelM, 0, 1, -1, "KEEP ME", 0), 1);
    // A full copy of the encoder, taken before the first refusal. One encoder then goes through
    // every row, so damage done by any of them shows up.
    auto before = std::make_unique<CQR_Encode>(*qr);
    for (const Row& r : rows) {
        // The -1 is replaced here because EncodeData itself treats a negative length as a request
        // to measure the text.
        const int length = r.length < 0 ? static_cast<int>(r.data.size()) : r.length;
        EXPECT_EQ(qr->EncodeData(r.level, r.version, r.autoExtend, r.mask, r.data.c_str(), length),
                  0)
            << r.name;
        EXPECT_EQ(qr->m_iSymbolSize, before->m_iSymbolSize) << r.name;
        // Compares the whole array, not just the symbol's own area, so stray writes outside it
        // count too.
        EXPECT_EQ(std::memcmp(qr->m_byMatrix, before->m_byMatrix, sizeof(qr->m_byMatrix)), 0)
            << r.name;
    }
    EXPECT_EQ(qr->EncodeData(kQrLevelM, 0, 1, -1, nullptr, 0), 0);
}

TEST(QrEncodeData, LengthFromTheTerminatingZero) {
    auto qr = std::make_unique<CQR_Encode>();
    // 52 is the bit count of the ten digits alone, so nothing after the zero was encoded.
    ASSERT_EQ(qr->EncodeData(kQrLevelM, 0, 1, -1, "0123456789\0IGNORED", -5), 1);
    EXPECT_EQ(qr->m_iBitCount, 52);
    // an explicit length takes bytes past a zero
    ASSERT_EQ(qr->EncodeData(kQrLevelM, 0, 1, -1, "AB\0CD", 5), 1);
    // The zero byte fits neither the digit nor the alphanumeric set, so a single segment of 5
    // means the letters on both sides were joined with it.
    EXPECT_EQ(qr->m_iSegCount, 1);
    EXPECT_EQ(qr->m_iSegLen[0], 5);
}

} // namespace
