// A real decoder (zxing-cpp) for the 2D symbols we build, and the pictures fed to it.
#ifndef ORVEL_TESTS_SYMBOL_DECODER_H
#define ORVEL_TESTS_SYMBOL_DECODER_H

#include "escpos_bytes.h"

#include <functional>
#include <optional>

enum class SymbolKind { kQrCode, kPdf417, kDataMatrix };

// 8-bit luminance picture: 0 black, 255 white.
struct LumImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// The decoded bytes, or nothing when the decoder finds no valid symbol.
std::optional<Bytes> DecodeSymbol(const LumImage& image, SymbolKind kind);

// A module matrix drawn with scale pixels per module and quiet modules of white all round.
LumImage RenderModules(int columns, int rows, const std::function<bool(int x, int y)>& dark,
                       int scale, int quiet);

// A GS v 0 raster (rows top first, bit 7 leftmost, 1 = printed) as a picture, with quiet
// pixels of white all round.
LumImage RenderRaster(const uint8_t* rows, int bytesPerRow, int rowCount, int quiet);

#endif
