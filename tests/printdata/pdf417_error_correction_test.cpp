// PDF417 error correction: the coefficient tables, the level choice and the codewords.
#include "pdf417/pdf417.h"
#include "pdf417/pdf417_tables.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

int PowMod(int base, int exponent) {
    int result = 1;
    for (int i = 0; i < exponent; ++i)
        result = result * base % 929;
    return result;
}

TEST(Pdf417ErrorCorrection, CoefficientsAreTheGeneratorPolynomials) {
    // The standard's tables for levels 0 and 1.
    EXPECT_EQ(std::vector<int>(ERROR_LEVEL[0], ERROR_LEVEL[0] + 2), (std::vector<int>{27, 917}));
    EXPECT_EQ(std::vector<int>(ERROR_LEVEL[1], ERROR_LEVEL[1] + 4),
              (std::vector<int>{522, 568, 723, 809}));
    // Every level: the monic polynomial of degree k vanishes at 3^1 .. 3^k (mod 929).
    for (int level = 0; level <= kMaxErrorLevel; ++level) {
        const int k = 2 << level;
        for (int i = 1; i <= k; ++i) {
            const int x = PowMod(3, i);
            int value = 1; // leading coefficient, Horner from x^k down
            for (int j = k - 1; j >= 0; --j)
                value = (value * x + ERROR_LEVEL[level][j]) % 929;
            ASSERT_EQ(value, 0) << "level " << level << " root 3^" << i;
        }
    }
}

TEST(Pdf417ErrorCorrection, CodewordsOfTheStandardsExample) {
    // The text "PDF417" at level 1: data 5 453 178 121 239, error codewords 452 327 657 619.
    _pdf417param param{};
    _pdf417class cursor{0, 1, &param};
    const int data[] = {5, 453, 178, 121, 239};
    std::copy(std::begin(data), std::end(data), param.codewordArray);
    param.eccLevel = 1;
    calculateErrorCorrection(&cursor, 5);
    EXPECT_EQ(std::vector<int>(param.codewordArray + 5, param.codewordArray + 9),
              (std::vector<int>{452, 327, 657, 619}));
}

TEST(Pdf417ErrorCorrection, LevelLimitsAndChoice) {
    struct Case {
        int budget;
        int level;
    } budgets[] = {{0, 0}, {3, 0}, {4, 1}, {7, 1}, {8, 2}, {511, 7}, {512, 8}, {928, 8}};
    for (const Case& c : budgets)
        EXPECT_EQ(maxPossibleErrorLevel(c.budget), c.level) << c.budget;

    // Automatic level by data codewords: up to 40 -> 2, 41..160 -> 3, 161..320 -> 4, 321 and
    // more -> 5, lowered to what 928 - count allows. Seen in the rows a too small fixed shape of
    // 3 x 10 grows to: (count + 2^(level+1) - 1) / 10 + 1.
    struct Level {
        int codewords;
        int level;
    } levels[] = {{30, 2}, {40, 2}, {41, 3}, {160, 3}, {161, 4}, {320, 4}, {321, 5}, {600, 5}};
    for (const Level& c : levels) {
        _pdf417param param{};
        pdf417init(&param);
        param.optionFlags = kPdf417RawCodewords | kPdf417FixedSize;
        param.codewordCount = c.codewords;
        param.codewordArray[0] = c.codewords;
        param.columnCount = 10;
        param.rowCount = 3;
        paintCode(&param);
        ASSERT_EQ(param.errorCode, kPdf417Ok) << c.codewords;
        EXPECT_EQ(param.rowCount, (c.codewords + (2 << c.level) - 1) / 10 + 1) << c.codewords;
    }
    // 900 codewords leave room for level 3 only (16 <= 28): the shape falls back to 16 x 58.
    _pdf417param param{};
    pdf417init(&param);
    param.optionFlags = kPdf417RawCodewords | kPdf417FixedSize;
    param.codewordCount = param.codewordArray[0] = 900;
    param.columnCount = 10;
    param.rowCount = 3;
    paintCode(&param);
    EXPECT_EQ(param.eccLevel, 3);
    EXPECT_EQ(param.columnCount * param.rowCount, 928);
}

} // namespace
