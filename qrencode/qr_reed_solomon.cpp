// Reed-Solomon error correction and the interleaving of the blocks into the final sequence.
#include "qrencode/qr_encode.h"
#include "qrencode/qr_tables.h"

#include <cstring>

namespace {

struct BlockLayout {
    int firstCount;  // F blocks of K data codewords
    int secondCount; // S blocks of K + 1 data codewords
    int dataWords;   // K
    int ecWords;     // E per block, the same for both kinds
};

BlockLayout LayoutOf(int version, int level) {
    const int* info = QR_VersonInfo[version];
    BlockLayout layout;
    layout.firstCount = info[kQrVerBlock1 + 3 * level];
    layout.dataWords = info[kQrVerBlock1 + 3 * level + 2];
    layout.ecWords = info[kQrVerBlock1 + 3 * level + 1] - layout.dataWords;
    layout.secondCount = info[kQrVerBlock2 + 3 * level];
    return layout;
}

} // namespace

// Polynomial division of the block by the generator; the remainder is left in block[0 .. E-1].
void CQR_Encode::GetRSCodeWord(unsigned char* lpbyRSWork, int ncDataCodeWord, int ncRSCodeWord) {
    const unsigned char* generator = byRSExp[ncRSCodeWord];
    const int last = ncDataCodeWord + ncRSCodeWord - 1;
    for (int i = 0; i < ncDataCodeWord; ++i) {
        if (lpbyRSWork[0] != 0) {
            const int exponent = byIntToExp[lpbyRSWork[0]];
            for (int j = 0; j < ncRSCodeWord; ++j)
                lpbyRSWork[j] = static_cast<unsigned char>(
                    lpbyRSWork[j + 1] ^ byExpToInt[(generator[j] + exponent) % 255]);
            for (int j = ncRSCodeWord; j < last; ++j)
                lpbyRSWork[j] = lpbyRSWork[j + 1];
        } else {
            for (int j = 0; j < last; ++j)
                lpbyRSWork[j] = lpbyRSWork[j + 1];
        }
    }
}

// Data codeword c of block b goes to b + B * c; the extra last codeword of each longer block
// follows after all the columns the blocks share.
void CQR_Encode::InterleaveDataCodeWords() {
    const BlockLayout layout = LayoutOf(m_iVersion, m_iEcLevel);
    const int blocks = layout.firstCount + layout.secondCount;
    const int k = layout.dataWords;
    int source = 0;
    for (int b = 0; b < layout.firstCount; ++b)
        for (int c = 0; c < k; ++c)
            m_byFinalWords[b + blocks * c] = m_byDataWords[source++];
    for (int s = 0; s < layout.secondCount; ++s) {
        const int b = layout.firstCount + s;
        for (int c = 0; c < k; ++c)
            m_byFinalWords[b + blocks * c] = m_byDataWords[source++];
        m_byFinalWords[blocks * k + s] = m_byDataWords[source++];
    }
}

// Error-correction codeword e of block b goes to D + B * e + b.
void CQR_Encode::AddErrorCorrection() {
    const BlockLayout layout = LayoutOf(m_iVersion, m_iEcLevel);
    const int blocks = layout.firstCount + layout.secondCount;
    const int totalData = QR_VersonInfo[m_iVersion][kQrVerDataWords + m_iEcLevel];
    int source = 0;
    for (int b = 0; b < blocks; ++b) {
        const int k = b < layout.firstCount ? layout.dataWords : layout.dataWords + 1;
        std::memset(m_byRsBlock, 0, sizeof(m_byRsBlock));
        std::memcpy(m_byRsBlock, m_byDataWords + source, k);
        source += k;
        GetRSCodeWord(m_byRsBlock, k, layout.ecWords);
        for (int e = 0; e < layout.ecWords; ++e)
            m_byFinalWords[totalData + blocks * e + b] = m_byRsBlock[e];
    }
}
