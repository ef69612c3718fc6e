// QR symbols of CQR_Encode through the real decoder. Header only: the test support library
// does not link the encoder.
#ifndef ORVEL_TESTS_QR_SYMBOL_CHECK_H
#define ORVEL_TESTS_QR_SYMBOL_CHECK_H

#include "qrencode/qr_encode.h"
#include "symbol_decoder.h"

#include <optional>

// The finished matrix at one pixel per module with the standard four-module quiet zone.
inline std::optional<Bytes> DecodeQrMatrix(const CQR_Encode& qr) {
    const int size = qr.m_iSymbolSize;
    return DecodeSymbol(
        RenderModules(
            size, size, [&](int x, int y) { return qr.m_byMatrix[x][y] != 0; }, 1, 4),
        SymbolKind::kQrCode);
}

#endif
