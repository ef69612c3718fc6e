// Codeword placement: the order in which data modules are filled.
#include "qrencode/qr_encode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

using Module = std::pair<int, int>; // x, y

// The module each codeword bit lands on, in bit order, found by placing one bit at a time.
std::vector<Module> PlacementOrder(int version, int words) {
    auto qr = std::make_unique<CQR_Encode>();
    qr->m_iVersion = version;
    qr->m_iSymbolSize = 4 * version + 17;
    qr->m_iWordCount = words;
    std::vector<Module> order;
    for (int bit = 0; bit < 8 * words; ++bit) {
        std::memset(qr->m_byMatrix, 0, sizeof(qr->m_byMatrix));
        std::memset(qr->m_byFinalWords, 0, sizeof(qr->m_byFinalWords));
        qr->m_byFinalWords[bit / 8] = static_cast<unsigned char>(0x80 >> (bit % 8));
        qr->SetFunctionModule();
        qr->SetCodeWordPattern();
        for (int x = 0; x < qr->m_iSymbolSize; ++x)
            for (int y = 0; y < qr->m_iSymbolSize; ++y)
                if (qr->m_byMatrix[x][y] == kQrModuleDataBit) order.emplace_back(x, y);
        EXPECT_EQ(order.size(), static_cast<size_t>(bit + 1));
    }
    return order;
}

TEST(QrPlacement, Version1Strips) {
    const std::vector<Module> order = PlacementOrder(1, 26);
    ASSERT_EQ(order.size(), 208u);
    // the first codeword: up the two rightmost columns from the bottom, right module first
    const std::vector<Module> first = {{20, 20}, {19, 20}, {20, 19}, {19, 19},
                                       {20, 18}, {19, 18}, {20, 17}, {19, 17}};
    EXPECT_EQ(std::vector<Module>(order.begin(), order.begin() + 8), first);

    // strips as column pairs (right, left) in order of use, skipping the timing column 6
    std::vector<std::pair<int, int>> strips;
    for (const Module& m : order) {
        const int x = m.first;
        const bool right = x > 6 ? x % 2 == 0 : x % 2 == 1;
        const std::pair<int, int> strip =
            right ? std::make_pair(x, x - 1) : std::make_pair(x + 1, x);
        if (strips.empty() || strips.back() != strip) strips.push_back(strip);
    }
    const std::vector<std::pair<int, int>> expected = {
        {20, 19}, {18, 17}, {16, 15}, {14, 13}, {12, 11}, {10, 9}, {8, 7}, {5, 4}, {3, 2}, {1, 0}};
    EXPECT_EQ(strips, expected);
    // the second strip runs downwards from below the top-right format area
    auto secondStart =
        std::find_if(order.begin(), order.end(), [](const Module& m) { return m.first == 18; });
    EXPECT_EQ(*secondStart, Module(18, 9));
    // every data module is used once
    std::vector<Module> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
}

TEST(QrPlacement, RemainderBitsStayLight) {
    // version 2 has 7 remainder modules: with every codeword 0xFF they are the only light
    // data modules left
    auto qr = std::make_unique<CQR_Encode>();
    qr->m_iVersion = 2;
    qr->m_iSymbolSize = 25;
    qr->m_iWordCount = 44;
    std::memset(qr->m_byFinalWords, 0xFF, 44);
    qr->SetFunctionModule();
    qr->SetCodeWordPattern();
    std::vector<Module> light;
    for (int x = 0; x < 25; ++x)
        for (int y = 0; y < 25; ++y)
            if (qr->m_byMatrix[x][y] == 0) light.emplace_back(x, y);
    // the end of the last strip (columns 1, 0), which runs downwards to the bottom-left
    // separator
    const std::vector<Module> expected = {{0, 13}, {0, 14}, {0, 15}, {0, 16},
                                          {1, 14}, {1, 15}, {1, 16}};
    EXPECT_EQ(light, expected);
}

} // namespace
