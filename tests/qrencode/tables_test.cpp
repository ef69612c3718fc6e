// The encoder's tables against the standard's known values and against each other.
#include "qrencode/qr_tables.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Checks the power and log tables as inverses, first on known rows and then over the whole field.
// Each power doubles the one before, and a carry out of bit 7 is reduced with 0x11D: 128 doubled
// is 0x100, and 0x100 ^ 0x11D gives the 0x1D at exponent 8.
TEST(QrTables, GaloisFieldKnownValues) {
    struct Row {
        int exponent;
        int value;
    };
    // alpha^8 = x^4 + x^3 + x^2 + 1 by the primitive polynomial; log 3 = 25 in this field
    const Row rows[] = {{0, 1}, {1, 2}, {7, 128}, {8, 0x1D}, {9, 0x3A}, {25, 3}, {254, 0x8E}};
    for (const Row& row : rows) {
        EXPECT_EQ(byExpToInt[row.exponent], row.value) << "alpha^" << row.exponent;
        EXPECT_EQ(byIntToExp[row.value], row.exponent) << "log " << row.value;
    }
    // Exponent 255 wraps to the value of exponent 0, so the set below takes the first 255 entries;
    // one more would be a duplicate.
    EXPECT_EQ(byExpToInt[255], 1);
    std::set<int> values(byExpToInt, byExpToInt + 255);
    EXPECT_EQ(values.size(), 255u); // alpha generates every non-zero element
    EXPECT_EQ(values.count(0), 0u);
    // Zero is no power of alpha and has no logarithm, so the round trip starts at 1.
    for (int v = 1; v < 256; ++v)
        EXPECT_EQ(byExpToInt[byIntToExp[v]], v);
}

TEST(QrTables, GeneratorPolynomialsOfTheStandard) {
    // ISO/IEC 18004 Annex A, as exponents of alpha after the leading x^n
    const std::vector<int> seven = {87, 229, 146, 149, 238, 102, 21};
    const std::vector<int> ten = {251, 67, 46, 61, 118, 70, 64, 94, 32, 45};
    const std::vector<int> thirteen = {74,  152, 176, 100, 86,  100, 106,
                                       104, 130, 218, 206, 140, 78};
    EXPECT_EQ(std::vector<int>(byRSExp[7], byRSExp[7] + 7), seven);
    EXPECT_EQ(std::vector<int>(byRSExp[10], byRSExp[10] + 10), ten);
    EXPECT_EQ(std::vector<int>(byRSExp[13], byRSExp[13] + 13), thirteen);
    EXPECT_EQ(byRSExp[30][0], 41);
    EXPECT_EQ(byRSExp[30][29], 180);
    // Degrees without a polynomial must be null: 15 and 16 are present, 14 and 19 are not.
    for (int n = 0; n < 69; ++n) {
        const bool listed =
            n == 7 || n == 10 || n == 13 || n == 15 || n == 17 || (n >= 16 && n % 2 == 0);
        EXPECT_EQ(byRSExp[n] != nullptr, listed) << n;
    }
}

// Raw data modules of a version: the whole square less finders, separators, timing,
// alignment patterns, format and version areas (the usual closed form).
int RawDataModules(int v) {
    int modules = (16 * v + 128) * v + 64;
    if (v >= 2) {
        // Coordinates per axis, counting the one at 6. Version 7 has 3, which takes 140 modules:
        // 1744 - 140 - 36 = 1568, or 196 codewords.
        const int align = v / 7 + 2;
        modules -= (25 * align - 10) * align - 55;
    }
    if (v >= 7) modules -= 36;
    return modules;
}

TEST(QrTables, VersionRecordsAreConsistent) {
    for (int v = 1; v <= 40; ++v) {
        SCOPED_TRACE(v);
        const int* info = QR_VersonInfo[v];
        EXPECT_EQ(info[kQrVerNumber], v);
        EXPECT_EQ(info[kQrVerTotalWords], RawDataModules(v) / 8);
        const int size = 4 * v + 17;
        // The record omits the coordinate 6 that all these versions share, so its count is one
        // below align above.
        const int count = info[kQrVerAlignCount];
        EXPECT_EQ(count, v == 1 ? 0 : v / 7 + 1);
        if (count > 0) {
            EXPECT_EQ(info[kQrVerAlignFirst + count - 1], size - 7);
        }
        for (int i = 1; i < count; ++i)
            EXPECT_LT(info[kQrVerAlignFirst + i - 1], info[kQrVerAlignFirst + i]);
        for (int level = 0; level < 4; ++level) {
            // Each triple holds block count, total words per block and data words per block. The
            // second group may be empty; otherwise its blocks carry one more data word with the
            // same number of correction words.
            const int* first = info + kQrVerBlock1 + 3 * level;
            const int* second = info + kQrVerBlock2 + 3 * level;
            EXPECT_EQ(first[0] * first[1] + second[0] * second[1], info[kQrVerTotalWords]);
            EXPECT_EQ(first[0] * first[2] + second[0] * second[2], info[kQrVerDataWords + level]);
            EXPECT_LE(first[1], 153);
            if (second[0] != 0) {
                EXPECT_EQ(second[2], first[2] + 1);
                EXPECT_EQ(second[1] - second[2], first[1] - first[2]);
            }
            // The correction word count is the index into byRSExp: a block of 26 words with 19
            // data words needs byRSExp[7].
            EXPECT_NE(byRSExp[first[1] - first[2]], nullptr);
        }
    }
    // Record 0 is a zero filler, which lets a version number index the table directly.
    for (int field = 0; field < kQrVerFieldCount; ++field)
        EXPECT_EQ(QR_VersonInfo[0][field], 0);
}

} // namespace
