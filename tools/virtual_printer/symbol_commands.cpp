// GS ( k two-dimensional symbols as applications send them: QR code (cn 49, with Micro QR as
// model 3), PDF417 (cn 48) and MaxiCode (cn 50). Each kind keeps its settings and stored data;
// its print function draws the stored data with libzint.
#include "printer_state.h"
#include "symbol_drawing.h"

#include <zint.h>

#include <algorithm>
#include <string>

namespace {

constexpr uint8_t kQrKind = 49, kPdf417Kind = 48, kMaxiCodeKind = 50;
constexpr uint8_t kStore = 80, kPrint = 81;
constexpr int kMaxiCodeDots = 224; // about 1.1 inch at 203 dpi, the symbol's printed size

// The PDF417 error level whose correction codewords reach percent of the data codewords
// (a byte or two of text per codeword), at least level 1.
int Pdf417LevelForPercent(size_t dataBytes, int percent) {
    // Roughly one codeword per two bytes, then the percentage of that. With 200 bytes at 30
    // percent: 101 * 30 / 100 = 30 correction codewords wanted.
    const size_t wanted = (dataBytes / 2 + 1) * size_t(percent) / 100;
    int level = 1;
    // Level n carries 2 << n correction codewords, so 30 wanted passes 4, 8 and 16 and stops at
    // level 4 with 32. Level 8, the highest PDF417 has, is the answer for anything larger.
    while (level < 8 && (size_t(2) << level) < wanted)
        ++level;
    return level;
}

} // namespace

// Returns how many bytes of the stream the command takes, or asks for more while it is incomplete.
// No setting changes before the whole command is there, so a command split between two pieces is
// simply looked at again from its start.
size_t VirtualPrinter::State::SymbolCommand(const uint8_t* p, size_t n) {
    if (n < 5) return kNeedMore;
    // Low byte first: 3, 1 means 3 + 256 = 259 bytes after the five-byte head.
    const size_t count = size_t(p[3] | p[4] << 8);
    const size_t length = 5 + count;
    if (n < length) return Await(length);
    // Without both the kind and the function byte, p[5] and p[6] would belong to the next command.
    if (count < 2) {
        Unknown(p, length);
        return length;
    }
    const uint8_t kind = p[5], fn = p[6];
    const uint8_t* q = p + 7; // the function's parameters
    const size_t parameters = count - 2;
    // Zero stands for an absent parameter. Ranges starting at 1 or 48 refuse it, while PDF417
    // functions 65, 66 and 70 take it as a setting of 0.
    const uint8_t first = parameters >= 1 ? q[0] : 0;
    SymbolSettings& s = symbols;
    // Replaces the earlier data instead of adding to it. At least the byte m must be present, or
    // the range copied would start past its end; m alone stores empty data that still counts as
    // stored.
    const auto storeInto = [&](std::vector<uint8_t>* data, bool* has) {
        if (parameters < 1) return false;
        data->assign(q + 1, q + parameters); // after m
        *has = true;
        return true;
    };
    // Settings and stores report through this flag at the end; a print that gets as far as drawing
    // returns by itself, having placed the symbol or named its own reason.
    bool understood = false;
    if (kind == kQrKind) {
        switch (fn) {
        case 65: // model: 49, 50, or 51 for Micro QR
            if (first >= 49 && first <= 51) s.qrModel = first - 48, understood = true;
            break;
        case 67:
            if (first >= 1 && first <= 16) s.qrModuleSize = first, understood = true;
            break;
        case 69:
            // 48 ... 51 become 1 ... 4, zint's numbering of the levels L, M, Q and H.
            if (first >= 48 && first <= 51) s.qrErrorLevel = first - 47, understood = true;
            break;
        case kStore:
            understood = storeInto(&s.qrStoredData, &s.qrHasData);
            break;
        case kPrint:
            understood = true;
            // Printing before anything was stored is a known command that draws nothing, so it is
            // not reported as unknown.
            if (!s.qrHasData) break;
            if (s.qrModel == 1) {
                NamedUnknown(p, length, "QR model 1 symbol: libzint draws no model 1");
                return length;
            }
            {
                DotSurface symbol;
                const int symbology = s.qrModel == 3 ? BARCODE_MICROQR : BARCODE_QRCODE;
                // The module size serves as both width and row height, which keeps the modules
                // square.
                if (DrawZintSymbol(symbology, s.qrStoredData, s.qrModuleSize, s.qrModuleSize,
                                   s.qrErrorLevel, 0, &symbol, nullptr))
                    PlaceBlock(symbol);
                else
                    NamedUnknown(p, length, "QR data libzint cannot encode");
            }
            return length;
        case 82: // size information: asked for, nothing printed
            understood = true;
            break;
        default:
            break;
        }
    } else if (kind == kPdf417Kind) {
        switch (fn) {
        case 65:
            if (first <= 30) s.pdfColumns = first, understood = true;
            break;
        case 66:
            if (first == 0 || (first >= 3 && first <= 90)) s.pdfRows = first, understood = true;
            break;
        case 67:
            if (first >= 1 && first <= 8) s.pdfModuleWidth = first, understood = true;
            break;
        case 68:
            if (first >= 1 && first <= 8) s.pdfRowHeight = first, understood = true;
            break;
        case 69:
            // 48 fixes the level itself (50 gives level 2); 49 gives a ratio in tenths (3 means 30
            // percent). Each form resets the other's field, so the last one received decides.
            if (parameters >= 2 && first == 48 && q[1] >= 48 && q[1] <= 56) {
                s.pdfErrorLevel = q[1] - 48, s.pdfErrorPercent = 0, understood = true;
            } else if (parameters >= 2 && first == 49 && q[1] >= 1 && q[1] <= 40) {
                s.pdfErrorLevel = -1, s.pdfErrorPercent = 10 * q[1], understood = true;
            }
            break;
        case 70:
            if (first <= 1) s.pdfTruncated = first == 1, understood = true;
            break;
        case kStore:
            understood = storeInto(&s.pdfStoredData, &s.pdfHasData);
            break;
        case kPrint: {
            understood = true;
            if (!s.pdfHasData) break;
            // A ratio becomes a level only here, since it depends on how much data is stored at
            // the time of printing. With neither form set, -1 leaves the choice to zint.
            const int level = s.pdfErrorLevel >= 0 ? s.pdfErrorLevel
                              : s.pdfErrorPercent > 0
                                  ? Pdf417LevelForPercent(s.pdfStoredData.size(), s.pdfErrorPercent)
                                  : -1;
            DotSurface symbol;
            // The row height is given in module widths.
            if (DrawZintSymbol(s.pdfTruncated ? BARCODE_PDF417COMP : BARCODE_PDF417,
                               s.pdfStoredData, s.pdfModuleWidth, s.pdfRowHeight * s.pdfModuleWidth,
                               level, s.pdfColumns, &symbol, nullptr, DATA_MODE, s.pdfRows))
                PlaceBlock(symbol);
            else
                NamedUnknown(p, length, "PDF417 data libzint cannot encode");
            return length;
        }
        case 82:
            understood = true;
            break;
        default:
            break;
        }
    } else if (kind == kMaxiCodeKind) {
        switch (fn) {
        case 65: // mode 2 ... 6 as 50 ... 54
            if (first >= 50 && first <= 54) s.maxiMode = first - 48, understood = true;
            break;
        case kStore:
            understood = storeInto(&s.maxiStoredData, &s.maxiHasData);
            break;
        case kPrint: {
            understood = true;
            if (!s.maxiHasData) break;
            DotSurface symbol;
            // MaxiCode has a fixed printed size, so there is no module size to pass, only the
            // width to scale to.
            if (DrawZintPicture(BARCODE_MAXICODE, s.maxiStoredData, s.maxiMode, kMaxiCodeDots,
                                &symbol))
                PlaceBlock(symbol);
            else
                NamedUnknown(p, length, "MaxiCode data libzint cannot encode");
            return length;
        }
        case 82:
            understood = true;
            break;
        default:
            break;
        }
    }
    // Unknown kinds, unknown functions and values out of range all end here. The full length is
    // still returned, so the parameters are skipped and not printed as text.
    if (!understood)
        NamedUnknown(p, length,
                     "GS ( k symbol " + std::to_string(kind) + " function " + std::to_string(fn));
    return length;
}
