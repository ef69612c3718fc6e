// Codeword placement: the zigzag over two-column strips from the bottom-right corner,
// skipping function modules and the vertical timing column.
#include "qrencode/qr_encode.h"

void CQR_Encode::SetCodeWordPattern() {
    const int size = m_iSymbolSize;
    int x = size;
    int y = size - 1;
    int stepX = 1;
    int stepY = 1;
    for (int i = 0; i < m_iWordCount; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            do {
                x += stepX;
                stepX = -stepX;
                if (stepX < 0) {
                    y += stepY;
                    if (y < 0 || y == size) {
                        y = y < 0 ? 0 : size - 1;
                        stepY = -stepY;
                        x -= (x == 8) ? 3 : 2;
                    }
                }
            } while (m_byMatrix[x][y] & kQrModuleFunction);
            m_byMatrix[x][y] = (m_byFinalWords[i] & (1 << bit)) ? kQrModuleDataBit : 0;
        }
    }
}
