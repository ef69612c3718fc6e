// Pictures and symbols: GS v 0 rasters, FS q / FS p non-volatile images, GS k linear barcodes,
// PDF417 (GS k 4C) and printer-side QR (13 50 48) drawn with libzint, and the QR module
// command 13 52 carrying host-encoded module rows.
#include "printer_state.h"
#include "scaled_bits.h"
#include "symbol_drawing.h"

#include <zint.h>

#include <algorithm>
#include <string>

#if __has_include("qrencode/qr_module_command.h")
#include "qrencode/qr_module_command.h"
#define ORVEL_HAS_QR_MODULE_MASKS 1
#endif

namespace {

// Larger definitions than this are taken for garbage rather than waited for.
constexpr size_t kLargestNvDefinition = size_t(1) << 20;

// Code 128 data as ESC/POS sends it ({A {B {C code set switches, {{ for a brace) back to
// the characters it stands for; zint chooses its own code sets for them.
std::vector<uint8_t> Code128Characters(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> characters;
    bool setC = false;
    for (size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '{' && i + 1 < data.size()) {
            const uint8_t next = data[++i];
            if (next == 'C')
                setC = true;
            else if (next == 'A' || next == 'B')
                setC = false;
            else if (next == '{')
                characters.push_back('{');
            continue;
        }
        if (setC) {
            characters.push_back(uint8_t('0' + data[i] / 10 % 10));
            characters.push_back(uint8_t('0' + data[i] % 10));
        } else {
            characters.push_back(data[i]);
        }
    }
    return characters;
}

int ZintSymbologyOf(uint8_t m) {
    switch (m) {
    case 0:
    case 65:
        return BARCODE_UPCA;
    case 1:
    case 66:
        return BARCODE_UPCE;
    case 2:
    case 67:
        return BARCODE_EANX;
    case 3:
    case 68:
        return BARCODE_EANX;
    case 4:
    case 69:
        return BARCODE_CODE39;
    case 5:
    case 70:
        return BARCODE_C25INTER;
    case 6:
    case 71:
        return BARCODE_CODABAR;
    case 72:
        return BARCODE_CODE93;
    case 73:
    case 79: // CODE128 with the code sets chosen by the printer
        return BARCODE_CODE128;
    case 74:
        return BARCODE_GS1_128;
    case 75:
    case 76: // truncated: the same bars, less tall
        return BARCODE_DBAR_OMN;
    case 77:
        return BARCODE_DBAR_LTD;
    case 78:
        return BARCODE_DBAR_EXP;
    default:
        return 0;
    }
}

// GS1 element strings as sent (AI digits run on, FNC1 as {1 or GS between variable fields)
// with brackets round each application identifier, as libzint takes them. Fixed-length AIs
// end by their length; the others at the next separator.
std::vector<uint8_t> BracketedGs1(const std::vector<uint8_t>& data) {
    std::string raw;
    for (size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '{' && i + 1 < data.size()) {
            if (data[++i] == '1') raw += '\x1D';
            continue;
        }
        raw += char(data[i]);
    }
    std::string out;
    size_t at = 0;
    while (at < raw.size()) {
        if (raw[at] == '\x1D') {
            ++at;
            continue;
        }
        if (at + 2 > raw.size()) return {};
        const int two = (raw[at] - '0') * 10 + (raw[at + 1] - '0');
        size_t aiLength = 2, fieldLength = 0; // 0: up to the next separator
        if (two == 0)
            fieldLength = 18;
        else if (two >= 1 && two <= 3)
            fieldLength = 14;
        else if (two == 4)
            fieldLength = 16;
        else if (two >= 11 && two <= 19)
            fieldLength = 6;
        else if (two == 20)
            fieldLength = 2;
        else if (two >= 31 && two <= 36)
            aiLength = 4, fieldLength = 6;
        else if (two == 41)
            aiLength = 3, fieldLength = 13;
        else if (two == 23 || two == 24 || two == 25 || two == 40 || two == 42 || two == 71)
            aiLength = 3; // of the variable ones only the AI length is needed
        else if (two == 39 || two == 70 || two == 72 || two == 80 || two == 81 || two == 82)
            aiLength = 4;
        if (at + aiLength > raw.size()) return {};
        out += '[' + raw.substr(at, aiLength) + ']';
        at += aiLength;
        size_t end = fieldLength ? std::min(raw.size(), at + fieldLength) : raw.find('\x1D', at);
        if (end == std::string::npos) end = raw.size();
        out += raw.substr(at, end - at);
        at = end;
    }
    return std::vector<uint8_t>(out.begin(), out.end());
}

bool AllDigits(const std::vector<uint8_t>& data) {
    return std::all_of(data.begin(), data.end(), [](uint8_t b) { return b >= '0' && b <= '9'; });
}

// The lengths the numeric symbologies take (with or without their check digit); zint would
// make a different symbol out of other lengths.
bool DataFitsSymbology(uint8_t m, const std::vector<uint8_t>& data) {
    const size_t length = data.size();
    switch (m) {
    case 0:
    case 65:
        return AllDigits(data) && (length == 11 || length == 12);
    case 1:
    case 66:
        return AllDigits(data) && ((length >= 6 && length <= 8) || length == 11 || length == 12);
    case 2:
    case 67:
        return AllDigits(data) && (length == 12 || length == 13);
    case 3:
    case 68:
        return AllDigits(data) && (length == 7 || length == 8);
    case 75:
    case 76:
    case 77:
        return AllDigits(data) && (length == 13 || length == 14);
    case 5:
    case 70:
        return AllDigits(data) && length >= 2 && length % 2 == 0;
    default:
        return !data.empty();
    }
}

// UPC-A digits (number system, 5 manufacturer, 5 product; a check digit is dropped) in their
// zero-suppressed UPC-E form: number system and 6 digits. False when they do not compress.
bool CompressUpcAToUpcE(std::vector<uint8_t>* digits) {
    if (digits->size() != 11 && digits->size() != 12) return true; // already the short form
    const std::string d(digits->begin(), digits->begin() + 11);
    if (d[0] != '0' && d[0] != '1') return false;
    const std::string m = d.substr(1, 5), p = d.substr(6, 5);
    std::string e;
    if (m.substr(2) == "000" || m.substr(2) == "100" || m.substr(2) == "200") {
        if (p.substr(0, 2) != "00") return false;
        e = m.substr(0, 2) + p.substr(2) + m[2];
    } else if (m.substr(3) == "00") {
        if (p.substr(0, 3) != "000") return false;
        e = m.substr(0, 3) + p.substr(3) + "3";
    } else if (m[4] == '0') {
        if (p.substr(0, 4) != "0000") return false;
        e = m.substr(0, 4) + p[4] + "4";
    } else {
        if (p.substr(0, 4) != "0000" || p[4] < '5') return false;
        e = m + p[4];
    }
    e = d[0] + e;
    digits->assign(e.begin(), e.end());
    return true;
}

} // namespace

size_t VirtualPrinter::State::RasterImage(const uint8_t* p, size_t n) {
    if (n < 3) return kNeedMore;
    if (p[2] != '0') {
        Unknown(p, 3);
        return 3;
    }
    if (n < 8) return kNeedMore;
    const uint8_t mode = p[3];
    const int rowBytes = p[4] | p[5] << 8;
    const int rows = p[6] | p[7] << 8;
    const size_t dataBytes = size_t(rowBytes) * rows;
    if ((mode > 3 && (mode < '0' || mode > '3')) || dataBytes > kLargestCommandBytes) {
        Unknown(p, 8);
        return 8;
    }
    if (n < 8 + dataBytes) return Await(8 + dataBytes);
    const int widthScale = (mode & 1) ? 2 : 1;
    const int heightScale = (mode & 2) ? 2 : 1;
    PlaceBits(rowBytes * 8, rows, widthScale, heightScale, [&](int x, int y) {
        return (p[8 + size_t(y) * rowBytes + size_t(x) / 8] >> (7 - x % 8)) & 1;
    });
    return 8 + dataBytes;
}

size_t VirtualPrinter::State::DefineNvImages(const uint8_t* p, size_t n) {
    if (n < 3) return kNeedMore;
    const int count = p[2];
    // Every image's size first, so that nothing is drawn while the definition is still arriving.
    size_t at = 3;
    for (int i = 0; i < count; ++i) {
        if (n < at + 4) return Await(at + 4);
        const size_t dataBytes =
            size_t(8) * size_t(p[at] | p[at + 1] << 8) * size_t(p[at + 2] | p[at + 3] << 8);
        if (at + 4 + dataBytes > kLargestNvDefinition) {
            Unknown(p, 3);
            return 3;
        }
        if (n < at + 4 + dataBytes) return Await(at + 4 + dataBytes);
        at += 4 + dataBytes;
    }
    std::vector<DotSurface> images;
    for (at = 3; images.size() < size_t(count);) {
        const int widthBytes = p[at] | p[at + 1] << 8;
        const int heightUnits = p[at + 2] | p[at + 3] << 8;
        // Column order: for each dot column, heightUnits bytes top to bottom, bit 7 topmost.
        const uint8_t* data = p + at + 4;
        images.push_back(ScaledBits(widthBytes * 8, heightUnits * 8, 1, 1, [&](int x, int y) {
            return (data[size_t(x) * heightUnits + y / 8] >> (7 - y % 8)) & 1;
        }));
        at += 4 + size_t(8) * widthBytes * heightUnits;
    }
    nvImages = std::move(images);
    return at;
}

void VirtualPrinter::State::PrintNvImage(int number, int mode) {
    if (number < 1 || number > int(nvImages.size()))
        return; // nothing stored there: nothing printed
    const DotSurface& image = nvImages[number - 1];
    const int widthScale = (mode & 1) ? 2 : 1;
    const int heightScale = (mode & 2) ? 2 : 1;
    PlaceBits(image.width(), image.height(), widthScale, heightScale,
              [&](int x, int y) { return image.Dot(x, y); });
}

size_t VirtualPrinter::State::LinearBarcode(const uint8_t* p, size_t n) {
    if (n < 3) return kNeedMore;
    const uint8_t m = p[2];
    if (m == 0x4C) {
        // This family's PDF417 (columns, level 0-8, length) or the counted GS1 DataBar
        // Truncated, whose data are digits.
        if (n < 5) return kNeedMore;
        if (p[4] < '0' || p[4] > '9') return Pdf417(p, n);
    }
    std::vector<uint8_t> data;
    size_t length = 0;
    if (m <= 8) {
        size_t end = 3;
        while (end < n && p[end] != 0 && end < 3 + 255)
            ++end;
        if (end >= n) return kNeedMore;
        if (p[end] != 0) {
            Unknown(p, 3);
            return 3;
        }
        data.assign(p + 3, p + end);
        length = end + 1;
    } else if (m >= 65 && m <= 79) {
        if (n < 4) return kNeedMore;
        length = 4 + size_t(p[3]);
        if (n < length) return kNeedMore;
        data.assign(p + 4, p + length);
    } else {
        Unknown(p, 3);
        return 3;
    }
    const int symbology = ZintSymbologyOf(m);
    int inputMode = DATA_MODE;
    if (symbology == BARCODE_CODE128) data = Code128Characters(data);
    if (symbology == BARCODE_GS1_128 || symbology == BARCODE_DBAR_EXP) {
        inputMode = GS1_MODE;
        if (!data.empty() && data[0] == '(')
            inputMode |= GS1PARENS_MODE;
        else
            data = BracketedGs1(data);
    }
    // Eight EAN-8 digits carry their check digit.
    const int drawnSymbology =
        (m == 3 || m == 68) && data.size() == 8 ? BARCODE_EANX_CHK : symbology;
    const bool compressed = symbology != BARCODE_UPCE || CompressUpcAToUpcE(&data);
    DotSurface bars;
    std::string hri;
    const int moduleWidth = std::max(1, std::min<int>(barcode.moduleWidth, 6));
    const int height = std::max(1, barcode.height);
    if (symbology == 0 || !compressed || !DataFitsSymbology(m, data) ||
        !DrawZintSymbol(drawnSymbology, data, moduleWidth, height, -1, 0, &bars, &hri, inputMode)) {
        Unknown(p, length);
        return length;
    }
    // A printer leaves out a barcode wider than its printing area rather than cut it.
    if (bars.width() > Target().width) {
        NamedUnknown(p, length,
                     "barcode " + std::to_string(bars.width()) +
                         " dots wide, wider than the printing area: not printed");
        return length;
    }
    // The human-readable text in plain cells of the HRI font, centred on the bars.
    const CellFont font = barcode.hriFont ? CellFont::kB : CellFont::kA;
    const CellSize cell = CellSizeOf(font);
    DotSurface text(int(hri.size()) * cell.width, cell.height);
    for (size_t i = 0; i < hri.size(); ++i)
        text.Paste(fonts.Cell(font, uint8_t(hri[i]), false, false), int(i) * cell.width, 0);
    const bool above = barcode.hriPosition & 1, below = barcode.hriPosition & 2;
    const int width = std::max(bars.width(), text.width());
    DotSurface block(width, bars.height() + (above ? cell.height : 0) + (below ? cell.height : 0));
    const int textX = (width - text.width()) / 2;
    if (above) block.Paste(text, textX, 0);
    block.Paste(bars, (width - bars.width()) / 2, above ? cell.height : 0);
    if (below) block.Paste(text, textX, block.height() - cell.height);
    PlaceBlock(block);
    return length;
}

size_t VirtualPrinter::State::Pdf417(const uint8_t* p, size_t n) {
    if (n < 6) return kNeedMore;
    const size_t length = 6 + size_t(p[5]);
    if (n < length) return kNeedMore;
    const int columns = p[3] >= 1 && p[3] <= 30 ? p[3] : 0;
    const int security = p[4] <= 8 ? p[4] : -1;
    const int moduleWidth = std::max(1, std::min<int>(barcode.moduleWidth, 6));
    DotSurface symbol;
    if (!DrawZintSymbol(BARCODE_PDF417, std::vector<uint8_t>(p + 6, p + length), moduleWidth,
                        3 * moduleWidth, security, columns, &symbol, nullptr)) {
        Unknown(p, length);
        return length;
    }
    PlaceBlock(symbol);
    return length;
}

size_t VirtualPrinter::State::QrCommand(const uint8_t* p, size_t n) {
    if (n < 4) return kNeedMore;
    if (p[2] != 0x48) {
        Unknown(p, 3);
        return 3;
    }
    switch (p[3]) {
    case 0x01:
    case 0x02:
        if (n < 5) return kNeedMore;
        return 5; // the SDK's fixed settings; the symbol is drawn the same either way
    case 0x03:
        if (n < 5) return kNeedMore;
        qrModuleSize = p[4] >= 1 && p[4] <= 16 ? p[4] : 3;
        return 5;
    case 0x04: {
        if (n < 7) return kNeedMore;
        const size_t length = 7 + size_t(p[6]);
        if (n < length) return kNeedMore;
        qrData.assign(p + 7, p + length);
        qrStored = true;
        return length;
    }
    case 0x05:
        PrintStoredQr();
        return 4;
    default:
        Unknown(p, 4);
        return 4;
    }
}

void VirtualPrinter::State::PrintStoredQr() {
    if (!qrStored) return;
    DotSurface symbol;
    if (DrawZintSymbol(BARCODE_QRCODE, qrData, qrModuleSize, qrModuleSize, -1, 0, &symbol, nullptr))
        PlaceBlock(symbol);
}

size_t VirtualPrinter::State::QrModuleCommand(const uint8_t* p, size_t n) {
#ifdef ORVEL_HAS_QR_MODULE_MASKS
    if (n < 7) return kNeedMore;
    const int size = p[3] ^ kQrModuleHeaderMask;
    const int width = p[4] ^ kQrModuleHeaderMask;
    const int modules = p[5] ^ kQrModuleHeaderMask;
    const int rowBytes = (modules + 7) / 8;
    if (p[2] == 0xFF || modules < 21 || modules > 177 || width != (8 * rowBytes) % 256) {
        Unknown(p, 7);
        return 7;
    }
    const size_t length = 8 + size_t(modules) * rowBytes;
    if (n < length) return kNeedMore;
    // Size value: dots per module; 0 (or one too large for the paper) takes the largest that fits.
    const int fits = std::max(1, kPaperDots / modules);
    const int dots = size >= 1 && size <= fits ? size : std::min(fits, 8);
    PlaceBits(modules, modules, dots, dots, [&](int x, int y) {
        const size_t index = size_t(y) * rowBytes + x / 8;
        uint8_t byte = p[7 + index];
        if (int(index % kQrModuleMaskPeriod) == p[2] % kQrModuleMaskPeriod)
            byte ^= kQrModuleDataMask;
        return (byte >> (7 - x % 8)) & 1;
    });
    return length;
#else
    (void)n;
    Unknown(p, 2);
    return 2;
#endif
}
