// Masks, the penalty score and the mask choice.
#include "qrencode/qr_encode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The penalty as its rules read, module by module, for comparison with the packed count.
int ReferencePenalty(const CQR_Encode& qr) {
    const int s = qr.m_iSymbolSize;
    auto dark = [&](int x, int y) { return (qr.m_byMatrix[x][y] & 0x11) != 0; };
    // line l, position p: columns for l < s, rows for l >= s
    auto at = [&](int l, int p) { return l < s ? dark(l, p) : dark(p, l - s); };
    int penalty = 0;
    for (int l = 0; l < 2 * s; ++l) {
        for (int p = 0; p < s - 4;) {
            int run = 1;
            while (p + run < s && at(l, p + run) == at(l, p))
                ++run;
            if (run >= 5) penalty += run - 2;
            p += run;
        }
        auto lightOrOutside = [&](int p) { return p < 0 || p >= s || !at(l, p); };
        for (int p = 0; p <= s - 7; ++p) {
            const bool pattern = at(l, p) && !at(l, p + 1) && at(l, p + 2) && at(l, p + 3) &&
                                 at(l, p + 4) && !at(l, p + 5) && at(l, p + 6);
            if (!pattern || !lightOrOutside(p - 1) || !lightOrOutside(p + 7)) continue;
            bool darkBefore = false, darkAfter = false;
            for (int k = 2; k <= 4; ++k)
                darkBefore |= !lightOrOutside(p - k);
            for (int k = 8; k <= 10; ++k)
                darkAfter |= !lightOrOutside(p + k);
            if (!(darkBefore && darkAfter)) penalty += 40;
        }
    }
    for (int x = 0; x + 1 < s; ++x)
        for (int y = 0; y + 1 < s; ++y) {
            const bool c = dark(x, y);
            if (dark(x + 1, y) == c && dark(x, y + 1) == c && dark(x + 1, y + 1) == c) penalty += 3;
        }
    int light = 0;
    for (int x = 0; x < s; ++x)
        for (int y = 0; y < s; ++y)
            light += !dark(x, y);
    const int ratio = 100 * light / (s * s);
    return penalty + std::abs(50 - ratio) / 5 * 10;
}

// text encoded at the level with the automatic mask.
std::unique_ptr<CQR_Encode> Encoded(const std::string& text, int level = kQrLevelM) {
    auto qr = std::make_unique<CQR_Encode>();
    EXPECT_EQ(qr->EncodeData(level, 0, 1, -1, text.data(), static_cast<int>(text.size())), 1);
    return qr;
}

// The symbol rebuilt up to placement (as FormatModule does before the mask search).
void Unmasked(CQR_Encode& qr) {
    std::memset(qr.m_byMatrix, 0, sizeof(qr.m_byMatrix));
    qr.SetFunctionModule();
    qr.SetCodeWordPattern();
}

TEST(QrMasking, PackedPenaltyEqualsTheRulesForEveryMask) {
    // sizes 21 ... 177 so that lines end inside each of the three words
    const std::string texts[] = {"A", std::string(200, 'x'), std::string(1200, '5'),
                                 std::string(2900, 'q')};
    for (const std::string& text : texts) {
        auto qr = Encoded(text, kQrLevelL);
        Unmasked(*qr);
        for (int mask = 0; mask < 8; ++mask) {
            qr->SetMaskingPattern(mask);
            qr->SetFormatInfoPattern(mask);
            EXPECT_EQ(qr->CountPenalty(), ReferencePenalty(*qr))
                << "size " << qr->m_iSymbolSize << " mask " << mask;
        }
    }
}

// 21 x 21 matrices, all light but row 0, with the penalty worked out by hand: 20 light rows
// (19 each), the columns (18 with a dark top module, else 19), the 2 x 2 squares (380 below
// row 0 plus the light pairs of row 0, 3 each), and the balance (98 % light: 90).
TEST(QrMasking, PenaltyRulesWorkedByHand) {
    struct Row {
        const char* name;
        const char* top;
        int expected;
    };
    const Row rows[] = {
        // run of 14 (+12), finder at the edge (+40), 5 dark columns, 13 light pairs
        {"finder at the left edge", "#.###.#..............",
         12 + 40 + 380 + 5 * 18 + 16 * 19 + (380 + 13) * 3 + 90},
        // dark modules 4 before and 10 after the pattern: no finder; run of 6 (+4)
        {"finder with dark on both sides", "#...#.###.#...#......",
         4 + 380 + 7 * 18 + 14 * 19 + (380 + 9) * 3 + 90},
        // four light modules after the pattern are enough: run of 10 (+8), finder (+40)
        {"finder with light after", "#...#.###.#..........",
         8 + 40 + 380 + 6 * 18 + 15 * 19 + (380 + 11) * 3 + 90},
    };
    auto qr = std::make_unique<CQR_Encode>();
    qr->m_iSymbolSize = 21;
    for (const Row& row : rows) {
        std::memset(qr->m_byMatrix, 0, sizeof(qr->m_byMatrix));
        for (int x = 0; x < 21; ++x)
            qr->m_byMatrix[x][0] = row.top[x] == '#' ? 0x01 : 0;
        EXPECT_EQ(qr->CountPenalty(), row.expected) << row.name;
        EXPECT_EQ(ReferencePenalty(*qr), row.expected) << row.name;
        // the same line as a column of function modules counts the same
        std::memset(qr->m_byMatrix, 0, sizeof(qr->m_byMatrix));
        for (int y = 0; y < 21; ++y)
            qr->m_byMatrix[0][y] = row.top[y] == '#' ? 0x30 : 0x20;
        EXPECT_EQ(qr->CountPenalty(), row.expected) << row.name << " as a column";
    }
}

TEST(QrMasking, MaskConditionsAsAsciiArt) {
    // top-left 6 x 6 of each mask over light data: '#' where the condition inverts
    const char* expected[8][6] = {
        {"#.#.#.", ".#.#.#", "#.#.#.", ".#.#.#", "#.#.#.", ".#.#.#"},
        {"######", "......", "######", "......", "######", "......"},
        {"#..#..", "#..#..", "#..#..", "#..#..", "#..#..", "#..#.."},
        {"#..#..", "..#..#", ".#..#.", "#..#..", "..#..#", ".#..#."},
        {"###...", "###...", "...###", "...###", "###...", "###..."},
        {"######", "#.....", "#..#..", "#.#.#.", "#..#..", "#....."},
        {"######", "###...", "##.##.", "#.#.#.", "#.##.#", "#...##"},
        {"#.#.#.", "...###", "#...##", ".#.#.#", "###...", ".###.."},
    };
    auto qr = std::make_unique<CQR_Encode>();
    qr->m_iSymbolSize = 21;
    for (int mask = 0; mask < 8; ++mask) {
        std::memset(qr->m_byMatrix, 0, sizeof(qr->m_byMatrix));
        qr->m_byMatrix[5][5] = kQrModuleFunction; // function modules stay as they are
        qr->m_byMatrix[4][4] = kQrModuleDataBit;  // a dark data bit inverts the condition
        // masks apply one after another without undoing
        qr->SetMaskingPattern((mask + 3) % 8);
        qr->SetMaskingPattern(mask);
        for (int y = 0; y < 6; ++y) {
            std::string row;
            for (int x = 0; x < 6; ++x)
                row += (qr->m_byMatrix[x][y] & 1) ? '#' : '.';
            std::string want = expected[mask][y];
            if (y == 5) want[5] = '.';
            if (y == 4) want[4] = want[4] == '#' ? '.' : '#';
            EXPECT_EQ(row, want) << "mask " << mask << " row " << y;
        }
        EXPECT_EQ(qr->m_byMatrix[5][5], kQrModuleFunction);
    }
}

// Texts found by search whose lowest penalty is shared by two masks: the lower one wins.
TEST(QrMasking, AutomaticChoiceTakesTheFirstLowestPenalty) {
    struct Row {
        const char* text;
        int chosen, tiedWith;
    };
    const Row rows[] = {{"TIE 67", 0, 4}, {"TIE 163", 2, 4}};
    for (const Row& row : rows) {
        auto qr = Encoded(row.text);
        EXPECT_EQ(qr->m_iMask, row.chosen) << row.text;
        EXPECT_EQ(qr->m_iPenaltyCount, 8);
        Unmasked(*qr);
        int penalties[8];
        for (int mask = 0; mask < 8; ++mask) {
            qr->SetMaskingPattern(mask);
            qr->SetFormatInfoPattern(mask);
            penalties[mask] = qr->CountPenalty();
        }
        EXPECT_EQ(penalties[row.chosen], penalties[row.tiedWith]) << row.text;
        for (int mask = 0; mask < 8; ++mask)
            EXPECT_GE(penalties[mask], penalties[row.chosen]) << row.text << " mask " << mask;
    }
}

TEST(QrMasking, FixedMaskComputesNoPenalty) {
    for (int mask = 0; mask < 8; ++mask) {
        auto qr = std::make_unique<CQR_Encode>();
        ASSERT_EQ(qr->EncodeData(kQrLevelM, 0, 1, mask, "FIXED", 0), 1);
        EXPECT_EQ(qr->m_iMask, mask);
        EXPECT_EQ(qr->m_iPenaltyCount, 0);
    }
}

} // namespace
