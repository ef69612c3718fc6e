// PDF417 symbol shape, pad codewords, row indicators and the bit matrix, read back module by
// module; and the codeword pattern tables checked against the standard's rules.
#include "pdf417/pdf417.h"
#include "pdf417/pdf417_tables.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace {

// Widths of the alternating bar and space runs of an n-module pattern, bar first.
std::vector<int> RunWidths(uint32_t pattern, int modules) {
    // Starting previous at -1, which equals neither bit value, makes the first module open a run,
    // so back() is never called on an empty vector. The scan goes from the highest of the n bits
    // down, and bits above them are ignored. The result starts with a bar only if the top bit is
    // set.
    std::vector<int> widths;
    int previous = -1;
    for (int m = modules - 1; m >= 0; --m) {
        const int bit = (pattern >> m) & 1;
        if (bit == previous) {
            ++widths.back();
        } else {
            widths.push_back(1);
            previous = bit;
        }
    }
    return widths;
}

TEST(Pdf417Tables, ClusterPatternsFollowTheStandardsRules) {
    for (int cluster = 0; cluster < kClusterCount; ++cluster) {
        std::set<uint32_t> seen;
        for (int value = 0; value < kCodewordValues; ++value) {
            const uint32_t p = CLUSTERS[cluster][value];
            ASSERT_LT(p, 1u << 17);
            ASSERT_TRUE(p & (1u << 16)) << cluster << "/" << value; // starts with a bar
            // Even indexes are bars. Four spaces of at least 1 leave at most 13 modules for bars,
            // so b1 - b2 + b3 - b4 is at least 2 - 11 = -9 and the + 9 below keeps the remainder
            // from going negative.
            const std::vector<int> w = RunWidths(p, 17);
            // Four bars and four spaces of 1 to 6 modules, ending with a space.
            ASSERT_EQ(w.size(), 8u) << cluster << "/" << value;
            for (int width : w)
                ASSERT_TRUE(width >= 1 && width <= 6) << cluster << "/" << value;
            // The cluster number (b1 - b2 + b3 - b4 + 9) mod 9 is 0, 3 or 6.
            ASSERT_EQ((w[0] - w[2] + w[4] - w[6] + 9) % 9, 3 * cluster) << cluster << "/" << value;
            seen.insert(p);
        }
        // No duplicates within a cluster: codewordAt inverts these tables, and a repeated pattern
        // would lose one of its two values.
        EXPECT_EQ(seen.size(), 929u) << "cluster " << 3 * cluster;
    }
    EXPECT_EQ(RunWidths(kStartPattern, 17), (std::vector<int>{8, 1, 1, 1, 1, 1, 1, 3}));
    EXPECT_EQ(RunWidths(kStopPattern, 18), (std::vector<int>{7, 1, 1, 3, 1, 1, 1, 2, 1}));
}

// Encodes in the constructor, then reads the result back from param. After that, the row and
// column counts, the descriptor and codewordCount are what paintCode settled on, not what was
// asked for.
struct Symbol {
    _pdf417param param{};

    // Raw codewords 1..dataCount-1 (the descriptor in slot 0) with a fixed shape.
    Symbol(int dataCount, int rows, int columns, int flags = 0) {
        pdf417init(&param);
        param.optionFlags = kPdf417RawCodewords | kPdf417FixedSize | flags;
        param.codewordCount = dataCount;
        // The descriptor has to equal codewordCount on entry or paintCode refuses the input;
        // paintCode later raises it by the number of pads.
        param.codewordArray[0] = dataCount;
        // Values stay below 900, so a data codeword cannot pass for a text latch pad.
        for (int i = 1; i < dataCount; ++i)
            param.codewordArray[i] = (i * 37) % 900;
        param.rowCount = rows;
        param.columnCount = columns;
        paintCode(&param);
    }

    // Rounds up to whole bytes: 86 bits give 85 / 8 + 1 = 11.
    int bytesPerRow() const { return (param.rowBits - 1) / 8 + 1; }

    // The first module is the high bit of its byte and ends up as the highest bit of the result,
    // the same order as the pattern tables. Module 17 is bit 6 of byte 2. At most 32 modules fit
    // the return value.
    uint32_t modules(int row, int firstModule, int count) const {
        uint32_t value = 0;
        for (int m = firstModule; m < firstModule + count; ++m) {
            const unsigned char byte = param.bitMatrix[row * bytesPerRow() + m / 8];
            value = value << 1 | ((byte >> (7 - m % 8)) & 1);
        }
        return value;
    }

    // Codeword value of the 17 modules at column position k (0 = left row indicator).
    int codewordAt(int row, int k) const {
        // Built on first use for each cluster and shared by all symbols, since the tables do not
        // change.
        static std::map<uint32_t, int> inverse[kClusterCount];
        const int cluster = row % 3;
        if (inverse[cluster].empty())
            for (int v = 0; v < kCodewordValues; ++v)
                inverse[cluster][CLUSTERS[cluster][v]] = v;
        // The start pattern takes modules 0 to 16, so position 0 begins at module 17. With 10
        // columns the right indicator is position 11, at module 204.
        auto found = inverse[cluster].find(modules(row, 17 * (k + 1), 17));
        // A pattern from another cluster also gives -1, so a row drawn with the wrong table fails
        // the comparison.
        return found == inverse[cluster].end() ? -1 : found->second;
    }
};

// Level n adds 2^(n+1) check codewords, and the descriptor counts data and pads but not those. For
// 3 x 10 at level 2 that is 30 - 8 = 22. For 50 data codewords at level 3, 50 + 16 = 66 needs 7
// rows, and 70 - 16 = 54. Both 928-codeword shapes leave 928 - 512 = 416.
TEST(Pdf417Layout, FixedShapesPadsAndFallback) {
    struct Case {
        const char* why;
        int data, rows, columns;
        int expectRows, expectColumns, expectLevel, expectDescriptor;
    } cases[] = {
        {"3 x 10 holding 20: level 2, two pads, descriptor 22", 20, 3, 10, 3, 10, 2, 22},
        {"3 x 10 with 50 grows to 7 rows at level 3, four pads", 50, 3, 10, 7, 10, 3, 54},
        {"90 x 30 is above 928: 32 rows x 29 columns", 100, 90, 30, 32, 29, 8, 416},
        {"90 x 12 is above 928: 58 rows x 16 columns", 100, 90, 12, 58, 16, 8, 416},
        {"rows and columns clamped to 3..90 and 1..30", 5, 1, 40, 3, 30, 5, 90 - 64},
    };
    for (const Case& c : cases) {
        Symbol s(c.data, c.rows, c.columns);
        ASSERT_EQ(s.param.errorCode, kPdf417Ok) << c.why;
        EXPECT_EQ(s.param.rowCount, c.expectRows) << c.why;
        EXPECT_EQ(s.param.columnCount, c.expectColumns) << c.why;
        EXPECT_EQ(s.param.eccLevel, c.expectLevel) << c.why;
        EXPECT_EQ(s.param.codewordArray[0], c.expectDescriptor) << c.why;
        EXPECT_EQ(s.param.codewordCount, c.expectRows * c.expectColumns) << c.why;
        // Pads sit between the data and the check codewords: slots 20 and 21 in the first case.
        for (int i = c.data; i < c.expectDescriptor; ++i)
            EXPECT_EQ(s.param.codewordArray[i], kLatchText) << c.why << " pad " << i;
    }
}

// A row is start 17, two indicators of 17, 17 per column and stop 18, which makes 17 * columns +
// 69 bits: 86, 239 and 579.
TEST(Pdf417Layout, RowBitsAndMatrixSize) {
    struct Case {
        int columns, rowBits, bytesPerRow;
    } cases[] = {{1, 86, 11}, {10, 239, 30}, {30, 579, 73}};
    for (const Case& c : cases) {
        // One column of 3 rows cannot hold 2 data codewords plus even the 2 check codewords of
        // level 0, so the row count grows and the size check below uses the final one.
        Symbol s(2, 3, c.columns);
        EXPECT_EQ(s.param.rowBits, c.rowBits);
        EXPECT_EQ(s.bytesPerRow(), c.bytesPerRow);
        EXPECT_EQ(s.param.bitMatrixSize, s.param.rowCount * c.bytesPerRow);
    }
    // 90 rows of 10 columns (900 codewords) are kept.
    Symbol big(20, 90, 10);
    EXPECT_EQ(big.param.bitMatrixSize, 90 * 30);
    EXPECT_LE(big.param.bitMatrixSize, static_cast<int>(sizeof p_Pdf417Buff.phase.bitMatrix));
}

TEST(Pdf417Layout, RowIndicatorsOfAThreeRowSymbol) {
    // 3 rows, 10 columns, level 2: row 0 left 0 right 9; row 1 left 6 + 2 = 8, right 0; row 2
    // left 9, right 8.
    Symbol s(20, 3, 10);
    // The level is part of two indicators, row 1 left and row 2 right, so the numbers below hold
    // for level 2 only.
    ASSERT_EQ(s.param.eccLevel, 2);
    const int expected[3][2] = {{0, 9}, {8, 0}, {9, 8}};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(s.codewordAt(r, 0), expected[r][0]) << "row " << r;
        EXPECT_EQ(s.codewordAt(r, 11), expected[r][1]) << "row " << r;
    }
}

TEST(Pdf417Layout, EveryRowReadsBackAtEveryBitOffset) {
    // Columns 1..8 put the codewords and the stop pattern at every bit offset within a byte.
    for (int columns = 1; columns <= 8; ++columns) {
        // The row count can grow past the 7 requested, so rows and level are taken from param
        // afterwards. The stop pattern starts at bit 17 * (columns + 3), and each added column
        // moves it by one bit within its byte: offset 4 for 1 column, 0 for 5.
        Symbol s(columns * 6 - 4 > 1 ? columns * 6 - 4 : 2, 7, columns);
        ASSERT_EQ(s.param.errorCode, kPdf417Ok) << columns;
        const int rows = s.param.rowCount;
        const int level = s.param.eccLevel;
        // Runs on across rows without a reset: the array holds data, pads and check codewords in
        // reading order.
        int slot = 0;
        for (int r = 0; r < rows; ++r) {
            // Three consecutive rows share a base: rows 3 to 5 use 30. Within them the row count,
            // the level and the column count take turns, in a different order left and right.
            const int base = 30 * (r / 3);
            const int indicator[3][2] = {{base + (rows - 1) / 3, base + columns - 1},
                                         {base + 3 * level + (rows - 1) % 3, base + (rows - 1) / 3},
                                         {base + columns - 1, base + 3 * level + (rows - 1) % 3}};
            EXPECT_EQ(s.modules(r, 0, 17), kStartPattern) << columns << "/" << r;
            EXPECT_EQ(s.codewordAt(r, 0), indicator[r % 3][0]) << columns << "/" << r;
            for (int c = 0; c < columns; ++c)
                ASSERT_EQ(s.codewordAt(r, c + 1), s.param.codewordArray[slot++])
                    << columns << "/" << r << "/" << c;
            EXPECT_EQ(s.codewordAt(r, columns + 1), indicator[r % 3][1]) << columns << "/" << r;
            EXPECT_EQ(s.modules(r, s.param.rowBits - 18, 18), kStopPattern) << columns << "/" << r;
            // Nothing after the stop pattern.
            const int pad = s.bytesPerRow() * 8 - s.param.rowBits;
            // With 3 columns a row is exactly 120 bits, or 15 bytes, and has no padding to read.
            if (pad > 0) {
                EXPECT_EQ(s.modules(r, s.param.rowBits, pad), 0u) << columns << "/" << r;
            }
        }
    }
}

TEST(Pdf417Layout, InvertAndRawCodewordErrors) {
    Symbol plain(20, 3, 10);
    // Copied before the second symbol is built, so the comparison holds even if both encodings
    // draw into the same storage.
    std::vector<unsigned char> matrix(plain.param.bitMatrix,
                                      plain.param.bitMatrix + plain.param.bitMatrixSize);
    Symbol inverted(20, 3, 10, kPdf417Invert);
    // The complement is taken as an int, so it is cut back to 8 bits before comparing. Whole bytes
    // are inverted, including the unused bit after the 239 modules of each row.
    for (size_t i = 0; i < matrix.size(); ++i)
        ASSERT_EQ(inverted.param.bitMatrix[i], static_cast<unsigned char>(~matrix[i])) << i;

    struct Case {
        const char* why;
        int count, descriptor, value;
    } cases[] = {
        {"no codeword", 0, 0, 1},
        {"more than 926", 927, 927, 1},
        {"descriptor differs from the count", 5, 4, 1},
        {"a value above 928", 5, 5, 929},
        {"a negative value", 5, 5, -1},
    };
    for (const Case& c : cases) {
        _pdf417param param{};
        pdf417init(&param);
        param.optionFlags = kPdf417RawCodewords;
        param.codewordCount = c.count;
        param.codewordArray[0] = c.descriptor;
        // Fills every slot up to 927, so the case with 927 codewords has valid values throughout
        // and can only be refused for its count.
        for (int i = 1; i < 928; ++i)
            param.codewordArray[i] = c.value;
        paintCode(&param);
        EXPECT_EQ(param.errorCode, kPdf417InvalidCodewords) << c.why;
        EXPECT_EQ(param.bitMatrix, nullptr) << c.why;
    }
}

TEST(Pdf417Layout, InputLimitsOfTheWholeRun) {
    // Filled to the last byte with letters, so the first run has no terminator and depends on the
    // explicit length.
    static unsigned char text[1421];
    std::fill(std::begin(text), std::end(text), 'A');
    _pdf417param param{};
    pdf417init(&param);
    param.inputText = text;
    param.inputLength = 1421;
    paintCode(&param);
    EXPECT_EQ(param.errorCode, kPdf417InputTooLarge);
    EXPECT_EQ(param.bitMatrix, nullptr);
    // 1420 letters fit (710 codewords), and a negative length measures the zero-terminated text.
    text[1420] = 0;
    // The same param is used again after a failure, so paintCode must replace the old error code.
    // The measured length is written back to inputLength.
    param.inputLength = -1;
    param.columnCount = 30;
    param.rowCount = 3;
    paintCode(&param);
    EXPECT_EQ(param.errorCode, kPdf417Ok);
    EXPECT_EQ(param.inputLength, 1420);
    // Empty input: the length descriptor alone, then pads and error correction.
    _pdf417param empty{};
    pdf417init(&empty);
    empty.inputLength = 0;
    empty.columnCount = 2;
    empty.rowCount = 3;
    paintCode(&empty);
    EXPECT_EQ(empty.errorCode, kPdf417Ok);
    // 1 + 8 codewords at level 2 grow 3 x 2 to 5 x 2: the descriptor, one pad, 8 at level 2.
    EXPECT_EQ(empty.codewordArray[0], 2);
    EXPECT_EQ(empty.codewordArray[1], kLatchText);
    EXPECT_EQ(empty.codewordCount, 10);
}

} // namespace
