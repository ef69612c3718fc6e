// PDF417 symbols drawn on the 576-dot surface and emitted as one GS v 0 raster.
#include "pdf417_raster.h"

#include "c_boundary.h"
#include "orvelprintdata1.h"
#include "pdf417/pdf417.h"
#include "print_buffer.h"
#include "raster/gs_v0_raster.h"

#include <cstdint>
#include <cstring>

Pdf417Request barcode;
unsigned char m_Pdf417Buff[kSurfaceSize];

namespace {

constexpr int kDefaultColumns = 10;
constexpr int kDefaultRows = 3;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

int ModuleWidth(int argument) {
    const int w = argument & 0xFF;
    return w <= 2 ? 2 : w > 4 ? 5 : w;
}

// Decodes pairs of hex digits, high digit first, into barcode's data (at most 255 bytes).
void DecodeHexData(const char* hex, size_t length) {
    int count = 0;
    for (size_t i = 0; i + 1 < length && count < kMaxDataBytes; i += 2)
        barcode.data[count++] =
            static_cast<unsigned char>(HexValue(hex[i]) * 16 + HexValue(hex[i + 1]));
    barcode.count = static_cast<unsigned char>(count);
}

// kSpread[w - 2][b]: the byte b of modules with every module widened to w dots (8 * w bits,
// first module in the most significant bit).
struct SpreadTable {
    uint64_t dots[4][256];
};

constexpr SpreadTable MakeSpreadTable() {
    SpreadTable table{};
    for (int w = 2; w <= 5; ++w)
        for (int b = 0; b < 256; ++b) {
            uint64_t dots = 0;
            for (int k = 7; k >= 0; --k)
                dots = dots << w | (((b >> k) & 1) ? (uint64_t{1} << w) - 1 : 0);
            table.dots[w - 2][b] = dots;
        }
    return table;
}

constexpr SpreadTable kSpread = MakeSpreadTable();

// Draws one symbol row into dot row y. Module byte i covers dots 8 * i * w onwards, which
// start on byte i * w of the row: each module byte becomes w whole surface bytes.
void DrawModuleRow(const unsigned char* bits, int bytesPerRow, int w, int y) {
    unsigned char* row = m_Pdf417Buff + kSurfaceBytesPerRow * y;
    for (int i = 0; i < bytesPerRow; ++i) {
        if (bits[i] == 0) continue;
        const uint64_t dots = kSpread.dots[w - 2][bits[i]];
        for (int k = 0; k < w && i * w + k < kSurfaceBytesPerRow; ++k)
            row[i * w + k] |= static_cast<unsigned char>(dots >> (8 * (w - 1 - k)));
    }
}

// Copies dot row y to the next rows of a symbol row: every symbol row is h identical dot rows.
void RepeatDotRow(int y, int h) {
    for (int k = 1; k < h; ++k)
        std::memcpy(m_Pdf417Buff + kSurfaceBytesPerRow * (y + k),
                    m_Pdf417Buff + kSurfaceBytesPerRow * y, kSurfaceBytesPerRow);
}

} // namespace

int Pdf417ColumnLimit(int moduleWidth) {
    return (kSurfaceDots / moduleWidth - 69) / 17;
}

bool DrawSimplePdf417_Page(int rows, int columns) {
    const int w = barcode.moduleWidth;
    const int height = barcode.height;
    // A run starts from a zeroed parameter block, segment list and text scratch (the first
    // 12288 bytes): the fields pdf417init leaves alone (level, counts) are 0.
    static_assert(3 * kWorkPartSize <= sizeof p_Pdf417Buff, "three parts of the work area");
    std::memset(static_cast<void*>(&p_Pdf417Buff), 0, 3 * kWorkPartSize);
    _pdf417param* param = &p_Pdf417Buff.param;
    pdf417init(param);
    param->inputText = barcode.data;
    param->inputLength = barcode.count;
    param->optionFlags = 0;

    // The default 10 columns are wider than the surface at module widths 3 to 5.
    param->columnLimit = Pdf417ColumnLimit(w);
    int shapeColumns = kDefaultColumns < param->columnLimit ? kDefaultColumns : param->columnLimit;
    int shapeRows = kDefaultRows;
    if (columns != 0 && columns <= param->columnLimit && rows != 0 && rows <= height / w) {
        shapeColumns = columns;
        // Above 928 codewords the shape would fall back to 16 or 29 columns.
        shapeRows = rows * columns > kCodewordSlots ? kCodewordSlots / columns : rows;
    }
    param->columnCount = shapeColumns;
    param->rowCount = shapeRows;
    param->optionFlags |= kPdf417FixedSize;
    paintCode(param);

    barcode.height = 0;
    bool fits = true;
    if (param->errorCode == kPdf417Ok && w * param->rowBits > kSurfaceDots) {
        fits = false; // a clipped symbol does not scan
    } else if (param->errorCode == kPdf417Ok) {
        const int h = height / param->rowCount;
        const int bytesPerRow = BytesPerRow(param->rowBits);
        int y = 0;
        for (int r = 0; r < param->rowCount && h > 0; ++r) {
            const unsigned char* bits = param->bitMatrix + r * bytesPerRow;
            DrawModuleRow(bits, bytesPerRow, w, y);
            RepeatDotRow(y, h);
            y += h;
        }
        barcode.height = static_cast<unsigned char>(y);
    }
    pdf417free(param);
    return fits;
}

extern "C" int Data1PrintPDF417Bmp(int moduleWidth, int height, int rows, int columns, int unused,
                                   const char* hex) {
    (void)unused;
    return GuardedBuild([&] {
        if (hex == nullptr) return kBuildFailed;
        std::memset(m_Pdf417Buff, 0, sizeof m_Pdf417Buff);
        barcode.moduleWidth = static_cast<unsigned char>(ModuleWidth(moduleWidth));
        // Only the surface's complete rows can be drawn and emitted.
        const int wanted = height & 0xFF;
        barcode.height = static_cast<unsigned char>(wanted < kSurfaceRows ? wanted : kSurfaceRows);
        std::memset(barcode.data, 0, kMaxDataBytes);
        barcode.count = 0;
        const size_t length = std::strlen(hex);
        if (length % 2 != 0) return kBuildFailed;
        DecodeHexData(hex, length);
        if (!DrawSimplePdf417_Page(rows & 0xFF, columns & 0xFF)) return kBuildFailed;

        const int drawn = barcode.height;
        std::vector<unsigned char> header;
        AppendGsV0Header(header, kSurfaceBytesPerRow, drawn);
        const int rowBytes = kSurfaceBytesPerRow * drawn;
        unsigned char* out = ReservePrintData(kGsV0HeaderSize + rowBytes);
        if (out == nullptr) return kBuildFailed;
        std::memcpy(out, header.data(), kGsV0HeaderSize);
        std::memcpy(out + kGsV0HeaderSize, m_Pdf417Buff, static_cast<size_t>(rowBytes));
        return m_nFunSize;
    });
}
