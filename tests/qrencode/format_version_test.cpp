// Format information (level, mask) and version information: the words and where they go.
#include "qrencode/qr_encode.h"
#include "qrencode/qr_format_version.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The level loop index is also the row index, so the test pins the level numbering 0 to 3 to the
// order L, M, Q, H as well as the words themselves.
TEST(QrFormatVersion, FormatWordsOfTheStandard) {
    // ISO/IEC 18004 table of format information bit sequences, by level L, M, Q, H and mask
    const int words[4][8] = {
        {0x77C4, 0x72F3, 0x7DAA, 0x789D, 0x662F, 0x6318, 0x6C41, 0x6976},
        {0x5412, 0x5125, 0x5E7C, 0x5B4B, 0x45F9, 0x40CE, 0x4F97, 0x4AA0},
        {0x355F, 0x3068, 0x3F31, 0x3A06, 0x24B4, 0x2183, 0x2EDA, 0x2BED},
        {0x1689, 0x13BE, 0x1CE7, 0x19D0, 0x0762, 0x0255, 0x0D0C, 0x083B},
    };
    for (int level = 0; level < 4; ++level)
        for (int mask = 0; mask < 8; ++mask)
            EXPECT_EQ(QrFormatWord(level, mask), words[level][mask]) << level << " " << mask;
}

TEST(QrFormatVersion, VersionWordsOfTheStandard) {
    struct Row {
        int version, word;
    };
    // The upper six bits of each 18-bit word are the version and the lower twelve its check bits:
    // 0x07C94 >> 12 is 7, and 0x28C69 >> 12 is 0x28, which is 40.
    const Row rows[] = {{7, 0x07C94}, {8, 0x085BC}, {9, 0x09A99}, {21, 0x15683}, {40, 0x28C69}};
    for (const Row& r : rows)
        EXPECT_EQ(QrVersionWord(r.version), r.word) << r.version;
}

// Suits finished symbols only: before that, a light function module holds kQrModuleFunction, which
// is non-zero and would read as dark.
bool Dark(const CQR_Encode& qr, int x, int y) {
    return qr.m_byMatrix[x][y] != 0;
}

// Both copies of the format word and of the version word read back from finished symbols.
TEST(QrFormatVersion, PlacedInBothCopies) {
    struct Row {
        int level, version, mask;
    };
    const Row rows[] = {
        {kQrLevelM, 1, 0}, {kQrLevelL, 7, 3}, {kQrLevelH, 12, 5}, {kQrLevelQ, 40, 7}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.version));
        auto qr = std::make_unique<CQR_Encode>();
        ASSERT_EQ(qr->EncodeData(r.level, r.version, 0, r.mask, "FORMAT", 0), 1);
        const int s = qr->m_iSymbolSize;
        int first = 0, second = 0;
        for (int k = 0; k < 15; ++k) {
            // Bits 0 to 7 run down column 8 and bits 8 to 14 run left along row 8, each stepping
            // over the timing line at 6: k = 6 is at (8, 7), k = 8 at (7, 8) and k = 9 at (5, 8).
            const int x1 = k < 6 ? 8 : k == 6 ? 8 : k == 7 ? 8 : k == 8 ? 7 : 14 - k;
            const int y1 = k < 6 ? k : k == 6 ? 7 : 8;
            first |= Dark(*qr, x1, y1) << k;
            // With s = 21, bits 0 to 7 go from (20, 8) left to (13, 8), and bits 8 to 14 from (8,
            // 14) down to (8, 20). Row s - 8 is left out because the dark module sits there.
            const int x2 = k < 8 ? s - 1 - k : 8;
            const int y2 = k < 8 ? 8 : s - 15 + k;
            second |= Dark(*qr, x2, y2) << k;
        }
        EXPECT_EQ(first, QrFormatWord(r.level, r.mask));
        EXPECT_EQ(second, QrFormatWord(r.level, r.mask));
        EXPECT_TRUE(Dark(*qr, 8, s - 8)); // the dark module

        if (r.version < 7) continue;
        int lowerLeft = 0, upperRight = 0;
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 3; ++j) {
                // Three bits per step of i, lowest first. In version 7 (s = 45), bit 0 is at (0,
                // 34) and bit 17 at (5, 36); the upper right copy is the same block with x and y
                // swapped.
                lowerLeft |= Dark(*qr, i, s - 11 + j) << (3 * i + j);
                upperRight |= Dark(*qr, s - 11 + j, i) << (3 * i + j);
            }
        EXPECT_EQ(lowerLeft, QrVersionWord(r.version));
        EXPECT_EQ(upperRight, QrVersionWord(r.version));
    }
}

TEST(QrFormatVersion, DarkModuleInEverySymbol) {
    auto qr = std::make_unique<CQR_Encode>();
    for (int v = 1; v <= 40; ++v)
        for (int mask = 0; mask < 8; mask += 7) {
            ASSERT_EQ(qr->EncodeData(kQrLevelL, v, 0, mask, "1", 0), 1);
            EXPECT_TRUE(Dark(*qr, 8, qr->m_iSymbolSize - 8)) << v;
        }
}

} // namespace
