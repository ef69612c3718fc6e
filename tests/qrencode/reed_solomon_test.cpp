// Reed-Solomon codewords and the interleaving of the blocks.
#include "qrencode/qr_encode.h"
#include "qrencode/qr_tables.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Words = std::vector<int>;

Words Slice(const unsigned char* from, int count) {
    return Words(from, from + count);
}

int GfMultiply(int a, int b) {
    if (a == 0 || b == 0) return 0;
    return byExpToInt[(byIntToExp[a] + byIntToExp[b]) % 255];
}

// A codeword sequence (data then error correction, highest degree first) evaluated at x.
int Evaluate(const Words& codeword, int x) {
    int value = 0;
    for (int c : codeword)
        value = GfMultiply(value, x) ^ c;
    return value;
}

TEST(QrReedSolomon, IsoExampleVersion1M) {
    // "01234567" at 1-M: the data and error-correction codewords of the standard's example
    const Words data = {0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 0xEC, 0x11,
                        0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11};
    const Words ec = {0xA5, 0x24, 0xD4, 0xC1, 0xED, 0x36, 0xC7, 0x87, 0x2C, 0x55};
    auto qr = std::make_unique<CQR_Encode>();
    ASSERT_EQ(qr->EncodeData(kQrLevelM, 0, 1, -1, "01234567", 0), 1);
    EXPECT_EQ(qr->m_iVersion, 1);
    EXPECT_EQ(Slice(qr->m_byDataWords, 16), data);
    EXPECT_EQ(Slice(qr->m_byFinalWords, 16), data); // one block: no reordering
    EXPECT_EQ(Slice(qr->m_byFinalWords + 16, 10), ec);

    unsigned char block[153] = {};
    for (int i = 0; i < 16; ++i)
        block[i] = static_cast<unsigned char>(data[i]);
    qr->GetRSCodeWord(block, 16, 10);
    EXPECT_EQ(Slice(block, 10), ec);
}

// Every version and level: de-interleave the final sequence by the usual column order and
// check each block's data against the bit stream and its error correction by its syndromes
// (the codeword polynomial vanishes at alpha^0 ... alpha^(E-1)).
TEST(QrReedSolomon, BlocksOfEveryVersionAndLevel) {
    auto qr = std::make_unique<CQR_Encode>();
    for (int level = 0; level < 4; ++level)
        for (int v = 1; v <= 40; ++v) {
            SCOPED_TRACE("version " + std::to_string(v) + " level " + std::to_string(level));
            ASSERT_EQ(qr->EncodeData(level, v, 0, 0, "QR 42ab", 0), 1);
            const int* info = QR_VersonInfo[v];
            const int* first = info + kQrVerBlock1 + 3 * level;
            const int* second = info + kQrVerBlock2 + 3 * level;
            const int ecWords = first[1] - first[2];
            std::vector<Words> dataOf, ecOf;
            for (int b = 0; b < first[0] + second[0]; ++b) {
                dataOf.emplace_back();
                ecOf.emplace_back();
            }
            const int blocks = static_cast<int>(dataOf.size());
            const int longest = second[0] ? second[2] : first[2];
            int at = 0;
            for (int c = 0; c < longest; ++c)
                for (int b = 0; b < blocks; ++b)
                    if (c < (b < first[0] ? first[2] : second[2]))
                        dataOf[b].push_back(qr->m_byFinalWords[at++]);
            for (int e = 0; e < ecWords; ++e)
                for (int b = 0; b < blocks; ++b)
                    ecOf[b].push_back(qr->m_byFinalWords[at++]);
            ASSERT_EQ(at, info[kQrVerTotalWords]);

            int source = 0;
            for (int b = 0; b < blocks; ++b) {
                const int k = static_cast<int>(dataOf[b].size());
                ASSERT_EQ(dataOf[b], Slice(qr->m_byDataWords + source, k)) << "block " << b;
                source += k;
                Words codeword = dataOf[b];
                codeword.insert(codeword.end(), ecOf[b].begin(), ecOf[b].end());
                for (int i = 0; i < ecWords; ++i)
                    ASSERT_EQ(Evaluate(codeword, byExpToInt[i]), 0)
                        << "block " << b << " root " << i;
            }
        }
}

} // namespace
