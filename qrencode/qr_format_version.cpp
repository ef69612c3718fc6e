// Format information (level and mask, BCH(15,5)) and version information (BCH(18,6)).
#include "qrencode/qr_format_version.h"

#include "qrencode/qr_encode.h"

namespace {

constexpr unsigned char kLight = kQrModuleFunction;
constexpr unsigned char kDark = kQrModuleFunction | kQrModuleFunctionDark;

constexpr int kVersionGenerator = 0x1F25;
constexpr int kFormatGenerator = 0x537;
constexpr int kFormatXorMask = 0x5412;

// value * 2^checkBits plus the remainder of that by the generator of degree checkBits.
int BchWord(int value, int dataBits, int checkBits, int generator) {
    const int word = value << checkBits;
    int rest = word;
    const int top = dataBits + checkBits - 1;
    for (int i = 0; i < dataBits; ++i)
        if (rest & (1 << (top - i))) rest ^= generator << (dataBits - 1 - i);
    return word + rest;
}

// Level bits L = 01, M = 00, Q = 11, H = 10.
const int kLevelBits[4] = {1, 0, 3, 2};

} // namespace

int QrVersionWord(int version) {
    return BchWord(version, 6, 12, kVersionGenerator);
}

int QrFormatWord(int level, int mask) {
    return BchWord(kLevelBits[level] * 8 + mask, 5, 10, kFormatGenerator) ^ kFormatXorMask;
}

void CQR_Encode::SetVersionPattern() {
    if (m_iVersion < 7) return;
    const int size = m_iSymbolSize;
    const int word = QrVersionWord(m_iVersion);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 3; ++j) {
            const unsigned char module = (word & (1 << (3 * i + j))) ? kDark : kLight;
            m_byMatrix[i][size - 11 + j] = module;
            m_byMatrix[size - 11 + j][i] = module;
        }
}

void CQR_Encode::SetFormatInfoPattern(int nPatternNo) {
    const int size = m_iSymbolSize;
    const int word = QrFormatWord(m_iEcLevel, nPatternNo);
    for (int k = 0; k < 15; ++k) {
        const unsigned char module = (word & (1 << k)) ? kDark : kLight;
        // first copy, around the top-left finder
        if (k < 6)
            m_byMatrix[8][k] = module;
        else if (k == 6)
            m_byMatrix[8][7] = module;
        else if (k == 7)
            m_byMatrix[8][8] = module;
        else if (k == 8)
            m_byMatrix[7][8] = module;
        else
            m_byMatrix[14 - k][8] = module;
        // second copy, split between the other two finders
        if (k < 8)
            m_byMatrix[size - 1 - k][8] = module;
        else
            m_byMatrix[8][size - 15 + k] = module;
    }
    m_byMatrix[8][size - 8] = kDark;
}
