// GS Z n and ESC Z v r k dL dH data: the two-dimensional code command of several compatible
// printers. GS Z chooses the kind (0 PDF417, 1 DataMatrix, 2 QR code); ESC Z prints its data
// at once with three settings whose meaning depends on the kind. The whole command is read by
// its length, so its data never prints as text; one that cannot be drawn is listed once, named.
#include "printer_state.h"
#include "symbol_drawing.h"

#include <zint.h>

#include <algorithm>
#include <string>

namespace {

enum EscZKind { kPdf417 = 0, kDataMatrix = 1, kQrCode = 2 };

// zint's DataMatrix sizes (option_2 = index + 1), rows by columns.
constexpr int kDataMatrixSizes[][2] = {
    {10, 10}, {12, 12}, {14, 14}, {16, 16}, {18, 18},   {20, 20},   {22, 22},   {24, 24},
    {26, 26}, {32, 32}, {36, 36}, {40, 40}, {44, 44},   {48, 48},   {52, 52},   {64, 64},
    {72, 72}, {80, 80}, {88, 88}, {96, 96}, {104, 104}, {120, 120}, {132, 132}, {144, 144},
    {8, 18},  {8, 32},  {12, 26}, {12, 36}, {16, 36},   {16, 48},
};

// The zint size for rows x columns modules, 0 for the smallest that holds the data (either is
// 0), -1 for a size DataMatrix does not have.
int DataMatrixSize(int rows, int columns) {
    if (rows == 0 || columns == 0) return 0;
    for (size_t i = 0; i < sizeof kDataMatrixSizes / sizeof kDataMatrixSizes[0]; ++i)
        if (kDataMatrixSizes[i][0] == rows && kDataMatrixSizes[i][1] == columns) return int(i) + 1;
    return -1;
}

// QR error level 'L' 'M' 'Q' 'H' (or 0 ... 3) as zint's 1 ... 4; 0 for another byte.
int QrErrorLevel(uint8_t r) {
    const std::string letters = "LMQH";
    const size_t letter = letters.find(char(r));
    if (letter != std::string::npos) return int(letter) + 1;
    return r <= 3 ? r + 1 : 0;
}

} // namespace

bool VirtualPrinter::State::SelectEscZKind(uint8_t n) {
    if (n > 2 && (n < '0' || n > '2')) return false;
    escZKind = n & 0x03;
    return true;
}

size_t VirtualPrinter::State::EscZSymbol(const uint8_t* p, size_t n) {
    if (n < 7) return kNeedMore;
    const size_t length = 7 + size_t(p[5] | p[6] << 8);
    if (n < length) return Await(length);
    const uint8_t v = p[2], r = p[3], k = p[4];
    const std::vector<uint8_t> data(p + 7, p + length);
    DotSurface symbol;
    std::string refused;
    if (escZKind == kPdf417) {
        // v columns (0: by the data), r error level, k the row height in module widths.
        const int moduleWidth = std::max(1, std::min<int>(barcode.moduleWidth, 6));
        if (v > 30 || r > 8 || k < 2 || k > 5)
            refused = "ESC Z PDF417 with columns " + std::to_string(v) + ", level " +
                      std::to_string(r) + ", row height " + std::to_string(k) + " not supported";
        else if (!DrawZintSymbol(BARCODE_PDF417, data, moduleWidth, k * moduleWidth, r, v, &symbol,
                                 nullptr))
            refused = "ESC Z PDF417 data libzint cannot encode";
    } else if (escZKind == kDataMatrix) {
        // v rows and r columns of modules (0: by the data), k dots a module.
        const int size = DataMatrixSize(v, r);
        if (size < 0 || k < 1 || k > 16)
            refused = "ESC Z DataMatrix of " + std::to_string(v) + " x " + std::to_string(r) +
                      " modules, " + std::to_string(k) + " dots each, not supported";
        else if (!DrawZintSymbol(BARCODE_DATAMATRIX, data, k, k, 0, size, &symbol, nullptr))
            refused = "ESC Z DataMatrix data libzint cannot encode";
    } else {
        // v version (0: by the data), r error level, k dots a module.
        const int level = QrErrorLevel(r);
        if (v > 40 || level == 0 || k < 1 || k > 16)
            refused = "ESC Z QR code version " + std::to_string(v) + ", level " +
                      std::to_string(r) + ", " + std::to_string(k) + " dots a module not supported";
        else if (!DrawZintSymbol(BARCODE_QRCODE, data, k, k, level, v, &symbol, nullptr))
            refused = "ESC Z QR data libzint cannot encode";
    }
    if (refused.empty())
        PlaceBlock(symbol);
    else
        NamedUnknown(p, length, refused);
    return length;
}
