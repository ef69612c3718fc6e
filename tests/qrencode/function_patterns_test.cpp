// Finder, separator, timing, alignment and reserved areas before any data is placed.
#include "qrencode/qr_encode.h"
#include "qrencode/qr_tables.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The function modules of a version: '#' dark, '.' light, ' ' left for data.
std::unique_ptr<CQR_Encode> FunctionModules(int version) {
    auto qr = std::make_unique<CQR_Encode>();
    qr->m_iVersion = version;
    qr->m_iSymbolSize = 4 * version + 17;
    qr->SetFunctionModule();
    return qr;
}

std::string Row(const CQR_Encode& qr, int y, int from, int to) {
    std::string row;
    for (int x = from; x < to; ++x) {
        const unsigned char m = qr.m_byMatrix[x][y];
        row += !(m & kQrModuleFunction) ? ' ' : (m & kQrModuleFunctionDark) ? '#' : '.';
    }
    return row;
}

TEST(QrFunctionPatterns, Version1AsAsciiArt) {
    // reserved format areas are light until the format information is written
    const char* expected[21] = {
        "#######..    .#######", "#.....#..    .#.....#", "#.###.#..    .#.###.#",
        "#.###.#..    .#.###.#", "#.###.#..    .#.###.#", "#.....#..    .#.....#",
        "#######.#.#.#.#######", ".........    ........", "......#..    ........",
        "      .              ", "      #              ", "      .              ",
        "      #              ", ".........            ", "#######..            ",
        "#.....#..            ", "#.###.#..            ", "#.###.#..            ",
        "#.###.#..            ", "#.....#..            ", "#######..            ",
    };
    auto qr = FunctionModules(1);
    for (int y = 0; y < 21; ++y)
        EXPECT_EQ(Row(*qr, y, 0, 21), expected[y]) << "row " << y;
}

TEST(QrFunctionPatterns, Version7AlignmentCentres) {
    auto qr = FunctionModules(7);
    const int centres[][2] = {{22, 6}, {6, 22}, {22, 22}, {22, 38}, {38, 22}, {38, 38}};
    for (const auto& c : centres) {
        SCOPED_TRACE(std::to_string(c[0]) + "," + std::to_string(c[1]));
        // the 5 x 5 pattern: dark ring, light ring, dark centre
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int ring = std::max(std::abs(dx), std::abs(dy));
                const bool dark = ring != 1;
                EXPECT_EQ(qr->m_byMatrix[c[0] + dx][c[1] + dy],
                          dark ? (kQrModuleFunction | kQrModuleFunctionDark) : kQrModuleFunction)
                    << dx << "," << dy;
            }
    }
    // (38, 6) and (6, 38) fall on finders, which stay whole
    EXPECT_EQ(Row(*qr, 6, 38, 45), "#######");
    EXPECT_EQ(Row(*qr, 4, 38, 45), "#.###.#");
    EXPECT_EQ(Row(*qr, 38, 0, 7), "#######");
    EXPECT_EQ(Row(*qr, 40, 0, 7), "#.###.#");
}

// Every version: the modules left for data are exactly the codewords' bits plus the
// remainder bits (0, 3, 4 or 7), and the timing patterns alternate between the finders.
TEST(QrFunctionPatterns, DataModulesOfEveryVersion) {
    for (int v = 1; v <= 40; ++v) {
        SCOPED_TRACE(v);
        auto qr = FunctionModules(v);
        const int size = qr->m_iSymbolSize;
        int data = 0;
        for (int x = 0; x < size; ++x)
            for (int y = 0; y < size; ++y)
                data += !(qr->m_byMatrix[x][y] & kQrModuleFunction);
        const int remainder = data - 8 * QR_VersonInfo[v][kQrVerTotalWords];
        const int expected = v == 1    ? 0
                             : v <= 6  ? 7
                             : v <= 13 ? 0
                             : v <= 20 ? 3
                             : v <= 27 ? 4
                             : v <= 34 ? 3
                                       : 0;
        EXPECT_EQ(remainder, expected);
        for (int k = 8; k <= size - 9; ++k) {
            const bool dark = k % 2 == 0;
            EXPECT_EQ((qr->m_byMatrix[k][6] & kQrModuleFunctionDark) != 0, dark) << k;
            EXPECT_EQ((qr->m_byMatrix[6][k] & kQrModuleFunctionDark) != 0, dark) << k;
        }
        // nothing outside the symbol
        for (int x = 0; x < kQrMaxModuleSize; ++x)
            for (int y = size; y < kQrMaxModuleSize; ++y)
                ASSERT_EQ(qr->m_byMatrix[x][y] | qr->m_byMatrix[y][x], 0);
    }
}

} // namespace
