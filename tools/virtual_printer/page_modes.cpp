// Page mode (0x11 commands: a page drawn whole, turned by its direction, then printed) and
// rotation mode (13 44 ... 0B: lines collected and printed turned a quarter clockwise), with
// the identity request 13 76 that shares its first two bytes with the rotation left space.
#include "printer_state.h"
#include "symbol_drawing.h"

#include <zint.h>

#include <algorithm>

namespace {

constexpr int kStripLength = 4096;
constexpr int kLeftSpaceUnit = 8;

bool AllDigits(const uint8_t* data, size_t length) {
    return std::all_of(data, data + length, [](uint8_t b) { return b >= '0' && b <= '9'; });
}

} // namespace

size_t VirtualPrinter::State::PageCommand(const uint8_t* p, size_t n) {
    if (n < 2) return kNeedMore;
    switch (p[1]) {
    case 0x21:
        FlushLine(0);
        pageMode = true;
        pageWidth = kPaperDots;
        pageHeight = 640;
        pageX = pageStartY = pageDirection = 0;
        page = DotSurface();
        return 2;
    case 0x22:
        // Leaving page mode drops a page that was never printed.
        line.clear();
        lineX = 0;
        lineDots = 0;
        pageMode = false;
        page = DotSurface();
        return 2;
    case 0x0C:
        if (pageMode) PrintPage();
        return 2;
    case 0x23:
    case 0x24: {
        if (n < 6) return kNeedMore;
        const int first = p[2] << 8 | p[3];
        const int second = p[4] << 8 | p[5];
        if (p[1] == 0x23) {
            pageWidth = std::min(first, kPaperDots);
            pageHeight = second;
        } else {
            pageX = first;
            pageStartY = second;
            pageY = second;
        }
        return 6;
    }
    case 0x25:
        if (n < 3) return kNeedMore;
        if (p[2] > 3) {
            Unknown(p, 3);
            return 3;
        }
        pageDirection = p[2];
        return 3;
    default:
        Unknown(p, 2);
        return 2;
    }
}

void VirtualPrinter::State::PrintPage() {
    if (!line.empty()) FlushLine(0); // an empty line must not open a page of its own
    if (page.width() > 0) {
        // The page as drawn (w x h, at least as tall as it is now set) turned clockwise by a
        // quarter turn per step: direction 0 left to right, 1 bottom to top, 2 right to left,
        // 3 top to bottom. Its top left pageHeight rows, at most the paper's width, print.
        static const int kTurns[4] = {0, 3, 2, 1};
        const int turns = kTurns[pageDirection & 3];
        const int w = page.width();
        const int h = std::max(pageRows, pageDirection % 2 ? pageWidth : pageHeight);
        const int width = std::min(turns % 2 ? h : w, kPaperDots);
        const int height = std::min(turns % 2 ? w : h, pageHeight);
        const PrintTarget paperTarget = PaperTarget();
        DrawRows(paperTarget, 0, width, height, [&](int row, uint8_t* dots, int) {
            for (int x = 0; x < width; ++x) {
                const bool dot = turns == 0   ? page.Dot(x, row)
                                 : turns == 1 ? page.Dot(row, h - 1 - x)
                                 : turns == 2 ? page.Dot(w - 1 - x, h - 1 - row)
                                              : page.Dot(w - 1 - row, x);
                if (dot) dots[x] = 1;
            }
        });
        Advance(paperTarget, pageHeight - height);
        paperPrinted = true;
    }
    page = DotSurface();
    pageY = pageStartY;
}

size_t VirtualPrinter::State::RotationCommand(const uint8_t* p, size_t n) {
    if (p[1] == 'D') {
        FlushLine(0);
        if (!rotationMode) {
            strip = DotSurface(kStripLength, 0);
            stripY = 0;
        }
        rotationMode = true;
        return 2;
    }
    // 13 76: in rotation mode the left space (a third byte), otherwise the name request.
    if (!rotationMode) {
        const std::string& name = conditions.name;
        replies.insert(replies.end(), name.begin(),
                       name.begin() + long(std::min<size_t>(name.size(), 32)));
        if (name.empty()) replies.push_back(0);
        return 2;
    }
    if (n < 3) return kNeedMore;
    rotationLeftSpace = p[2];
    return 3;
}

void VirtualPrinter::State::PrintRotationStrip() {
    FlushLine(0);
    rotationMode = false;
    const int used = strip.UsedWidth();
    if (used > 0) {
        // The strip's lines (used wide, stripY tall) turned clockwise: the first line lands
        // rightmost; the left space is kept free of the paper's left edge.
        const int left = std::min(rotationLeftSpace * kLeftSpaceUnit, kPaperDots);
        const int width = std::max(0, std::min(stripY, kPaperDots - left));
        DrawRows(PaperTarget(), left, width, used, [&](int row, uint8_t* dots, int) {
            for (int x = 0; x < width; ++x)
                if (strip.Dot(row, stripY - 1 - x)) dots[x] = 1;
        });
        paperPrinted = true;
    }
    strip = DotSurface();
    stripY = 0;
}

size_t VirtualPrinter::State::RotationBarcode(const uint8_t* p, size_t n) {
    if (!rotationMode) {
        Unknown(p, 2);
        return 2;
    }
    if (n < 7) return kNeedMore;
    size_t end = 6;
    while (end < n && p[end] != 0x03 && end < 6 + 64)
        ++end;
    if (end >= n) return kNeedMore;
    const uint8_t type = p[5];
    size_t length = end + 1;
    if (type == 12) {
        if (n < end + 2) return kNeedMore;
        length = end + 2;
    }
    if (p[end] != 0x03) {
        Unknown(p, 6);
        return 6;
    }
    std::vector<uint8_t> data(p + 6, p + end);
    int symbology = 0;
    switch (type) {
    case 0:
        symbology = AllDigits(data.data(), data.size()) ? BARCODE_C25INTER : 0;
        break;
    case 2: {
        // 89: the following bytes are digit pairs; 88: the following bytes are characters.
        std::vector<uint8_t> characters;
        bool pairs = false;
        for (uint8_t byte : data) {
            if (byte == 0x89 || byte == 0x88) {
                pairs = byte == 0x89;
            } else if (pairs) {
                characters.push_back(uint8_t('0' + byte / 10 % 10));
                characters.push_back(uint8_t('0' + byte % 10));
            } else {
                characters.push_back(byte);
            }
        }
        data = characters;
        symbology = BARCODE_CODE128;
        break;
    }
    case 3:
        symbology = BARCODE_UPCA;
        break;
    case 4:
        symbology = BARCODE_EANX;
        break;
    case 6:
        symbology = BARCODE_EANX;
        break;
    default:
        break;
    }
    const int moduleWidth = std::max(1, std::min<int>(p[3], 6));
    const int height = std::max(1, std::min<int>(p[4], 10)) * kLeftSpaceUnit;
    DotSurface bars;
    if (symbology == 0 ||
        !DrawZintSymbol(symbology, data, moduleWidth, height, -1, 0, &bars, nullptr)) {
        Unknown(p, length);
        return length;
    }
    FlushLine(0);
    strip.Paste(bars, std::min<int>(p[2], 71) * kLeftSpaceUnit, stripY);
    stripY += bars.height();
    return length;
}
