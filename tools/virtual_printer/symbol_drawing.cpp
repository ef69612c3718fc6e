/*
 * Encodes data with libzint and turns the result into dots by handing ScaledBits a callback that
 * says whether a given point is dark. One route reads zint's module matrix directly; the other has
 * zint render a bitmap and samples that. A symbol lives for a single call and is deleted only
 * after the dots are taken, because the callback reads its memory. The output surface is written
 * only on success.
 */
#include "symbol_drawing.h"

#include "scaled_bits.h"

#include <zint.h>

bool DrawZintSymbol(int symbology, const std::vector<uint8_t>& data, int moduleWidth, int rowHeight,
                    int option1, int option2, DotSurface* drawn, std::string* hri, int inputMode,
                    int option3) {
    zint_symbol* symbol = ZBarcode_Create();
    if (!symbol) return false;
    symbol->symbology = symbology;
    symbol->input_mode = inputMode;
    symbol->option_1 = option1;
    symbol->option_2 = option2;
    symbol->option_3 = option3;
    const int error = ZBarcode_Encode(symbol, data.data(), int(data.size()));
    const bool ok = error < ZINT_ERROR && symbol->width > 0 && symbol->rows > 0;
    if (ok) {
        *drawn = ScaledBits(symbol->width, symbol->rows, moduleWidth, rowHeight,
                            [symbol](int column, int row) {
                                // Modules are packed eight to a byte, lowest bit first: column 10
                                // is bit 2 of byte 1.
                                return (symbol->encoded_data[row][column >> 3] >> (column & 7)) & 1;
                            });
        if (hri) hri->assign(reinterpret_cast<const char*>(symbol->text));
    }
    ZBarcode_Delete(symbol);
    return ok;
}

bool DrawZintPicture(int symbology, const std::vector<uint8_t>& data, int option1, int widthDots,
                     DotSurface* drawn) {
    zint_symbol* symbol = ZBarcode_Create();
    if (!symbol) return false;
    symbol->symbology = symbology;
    symbol->input_mode = DATA_MODE;
    symbol->option_1 = option1;
    const bool ok = ZBarcode_Encode(symbol, data.data(), int(data.size())) < ZINT_ERROR &&
                    ZBarcode_Buffer(symbol, 0) < ZINT_ERROR && symbol->bitmap_width > 0 &&
                    symbol->bitmap_height > 0;
    if (ok) {
        // Nearest picture pixel for each dot, red channel dark for black.
        const int width = symbol->bitmap_width, height = symbol->bitmap_height;
        const int heightDots = height * widthDots / width;
        *drawn = ScaledBits(widthDots, heightDots, 1, 1, [&](int x, int y) {
            // Integer division picks the source pixel: with a picture 300 wide drawn 200 dots
            // across, dot 3 reads column 4.
            const size_t pixel = size_t(y * height / heightDots) * width + x * width / widthDots;
            return symbol->bitmap[3 * pixel] < 128;
        });
    }
    ZBarcode_Delete(symbol);
    return ok;
}
