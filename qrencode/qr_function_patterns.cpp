// Function patterns: finders, separators, the reserved format areas, version information,
// alignment patterns and timing patterns. Function modules are never masked and are skipped
// by the codeword placement.
#include "qrencode/qr_encode.h"
#include "qrencode/qr_tables.h"

namespace {

constexpr unsigned char kLight = kQrModuleFunction;
constexpr unsigned char kDark = kQrModuleFunction | kQrModuleFunctionDark;

} // namespace

void CQR_Encode::SetFinderPattern(int x, int y) {
    static const unsigned char byPattern[] = {0x7F, 0x41, 0x5D, 0x5D, 0x5D, 0x41, 0x7F};
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 7; ++j)
            m_byMatrix[x + j][y + i] = (byPattern[i] & (1 << (6 - j))) ? kDark : kLight;
}

// Centres that fall on a finder pattern are already function modules and are left alone.
void CQR_Encode::SetAlignmentPattern(int x, int y) {
    static const unsigned char byPattern[] = {0x1F, 0x11, 0x15, 0x11, 0x1F};
    if (m_byMatrix[x][y] & kQrModuleFunction) return;
    x -= 2;
    y -= 2;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            m_byMatrix[x + j][y + i] = (byPattern[i] & (1 << (4 - j))) ? kDark : kLight;
}

void CQR_Encode::SetFunctionModule() {
    const int size = m_iSymbolSize;

    SetFinderPattern(0, 0);
    SetFinderPattern(size - 7, 0);
    SetFinderPattern(0, size - 7);

    for (int i = 0; i < 8; ++i) {
        m_byMatrix[i][7] = m_byMatrix[7][i] = kLight;
        m_byMatrix[size - 8][i] = m_byMatrix[size - 8 + i][7] = kLight;
        m_byMatrix[i][size - 8] = m_byMatrix[7][size - 8 + i] = kLight;
    }

    for (int i = 0; i < 9; ++i)
        m_byMatrix[i][8] = m_byMatrix[8][i] = kLight;
    for (int i = 0; i < 8; ++i)
        m_byMatrix[size - 8 + i][8] = m_byMatrix[8][size - 8 + i] = kLight;

    SetVersionPattern();

    const int* info = QR_VersonInfo[m_iVersion];
    const int count = info[kQrVerAlignCount];
    for (int i = 0; i < count; ++i) {
        const int c = info[kQrVerAlignFirst + i];
        SetAlignmentPattern(c, 6);
        SetAlignmentPattern(6, c);
        for (int j = 0; j < count; ++j)
            SetAlignmentPattern(c, info[kQrVerAlignFirst + j]);
    }

    for (int k = 8; k <= size - 9; ++k) {
        const unsigned char module = (k % 2 == 0) ? kDark : kLight;
        m_byMatrix[k][6] = module;
        m_byMatrix[6][k] = module;
    }
}
