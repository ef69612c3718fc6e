/*
 * Draws module matrices and packed bit rasters as greyscale pictures, and reads a symbol back from
 * such a picture with ZXing. RenderRaster only unpacks bits and leaves the drawing to
 * RenderModules, whose result can go straight to DecodeSymbol.
 */
#include "symbol_decoder.h"

#include <ZXing/ReadBarcode.h>

std::optional<Bytes> DecodeSymbol(const LumImage& image, SymbolKind kind) {
    ZXing::DecodeHints hints;
    // Only the wanted format is enabled, so a symbol of another kind gives no result.
    switch (kind) {
    case SymbolKind::kQrCode:
        hints.setFormats(ZXing::BarcodeFormat::QRCode);
        break;
    case SymbolKind::kPdf417:
        hints.setFormats(ZXing::BarcodeFormat::PDF417);
        break;
    case SymbolKind::kDataMatrix:
        hints.setFormats(ZXing::BarcodeFormat::DataMatrix);
        break;
    }
    hints.setTryHarder(true);
    ZXing::ImageView view(image.pixels.data(), image.width, image.height, ZXing::ImageFormat::Lum);
    ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) return std::nullopt;
    const ZXing::ByteArray& bytes = result.bytes();
    return Bytes(bytes.begin(), bytes.end());
}

LumImage RenderModules(int columns, int rows, const std::function<bool(int x, int y)>& dark,
                       int scale, int quiet) {
    LumImage image;
    // The margin is counted in modules and scaled too: 21 columns, quiet 4 and scale 3 give (21 +
    // 8) * 3 = 87 pixels.
    image.width = (columns + 2 * quiet) * scale;
    image.height = (rows + 2 * quiet) * scale;
    // All white at first, so the loops draw only dark modules and the margin needs no drawing.
    image.pixels.assign(static_cast<size_t>(image.width) * image.height, 255);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            if (!dark(x, y)) continue;
            for (int dy = 0; dy < scale; ++dy)
                for (int dx = 0; dx < scale; ++dx) {
                    size_t px = static_cast<size_t>((x + quiet) * scale + dx);
                    size_t py = static_cast<size_t>((y + quiet) * scale + dy);
                    image.pixels[py * image.width + px] = 0;
                }
        }
    return image;
}

LumImage RenderRaster(const uint8_t* rows, int bytesPerRow, int rowCount, int quiet) {
    // Pixel x = 10 is in byte 10 / 8 = 1 of its row, shifted down by 7 - 2 = 5.
    return RenderModules(
        bytesPerRow * 8, rowCount,
        [&](int x, int y) { return (rows[y * bytesPerRow + x / 8] >> (7 - x % 8)) & 1; }, 1, quiet);
}
