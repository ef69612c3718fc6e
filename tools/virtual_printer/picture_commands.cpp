// Pictures as applications send them besides GS v 0: ESC * bit-image strips (columns of 8 or 24
// dots, part of the text line) and GS ( L / GS 8 L graphics (a raster or column picture stored,
// then printed by its own function).
#include "printer_state.h"
#include "scaled_bits.h"

#include <algorithm>

namespace {

// ESC * m: dots per column byte group and how many dots wide and tall one bit prints.
struct ColumnMode {
    int bytesPerColumn;
    int widthScale;
    int heightScale;
};

bool ColumnModeOf(uint8_t m, ColumnMode* mode) {
    switch (m) {
    case 0: // 8 dots, single density: half the horizontal and a third of the vertical density
        *mode = {1, 2, 3};
        return true;
    case 1:
        *mode = {1, 1, 3};
        return true;
    case 32:
        *mode = {3, 2, 1};
        return true;
    case 33:
        *mode = {3, 1, 1};
        return true;
    default:
        return false;
    }
}

// Columns of bits (bytesPerColumn bytes per column, top byte first, bit 7 topmost), each bit
// widthScale x heightScale dots.
DotSurface ColumnBits(const uint8_t* data, int columns, int bytesPerColumn, int widthScale,
                      int heightScale) {
    return ScaledBits(columns, bytesPerColumn * 8, widthScale, heightScale, [&](int x, int y) {
        return (data[size_t(x) * bytesPerColumn + y / 8] >> (7 - y % 8)) & 1;
    });
}

// A stored picture's bit: rows of whole bytes (bit 7 leftmost) or columns (bit 7 topmost).
bool StoredBit(const StoredGraphics& graphics, int x, int y) {
    if (graphics.columns) {
        const size_t columnBytes = size_t(graphics.height + 7) / 8;
        return (graphics.bits[size_t(x) * columnBytes + size_t(y) / 8] >> (7 - y % 8)) & 1;
    }
    const size_t rowBytes = size_t(graphics.width + 7) / 8;
    return (graphics.bits[size_t(y) * rowBytes + size_t(x) / 8] >> (7 - x % 8)) & 1;
}

} // namespace

void VirtualPrinter::State::AddLineImage(DotSurface image) {
    // A strip is part of the line, printed with it; what passes the right edge is dropped.
    const int room = std::max(0, Target().width - lineX);
    if (image.width() > room) {
        DotSurface clipped(room, image.height());
        clipped.Paste(image, 0, 0);
        image = std::move(clipped);
    }
    if (image.width() == 0) return;
    lineDots += size_t(image.width()) * size_t(image.height());
    const int width = image.width();
    line.push_back({std::move(image), lineX, width});
    lineX += width;
}

size_t VirtualPrinter::State::ColumnImage(const uint8_t* p, size_t n) {
    if (n < 5) return kNeedMore;
    ColumnMode mode;
    if (!ColumnModeOf(p[2], &mode)) {
        Unknown(p, 3);
        return 3;
    }
    const int columns = p[3] | p[4] << 8;
    const size_t length = 5 + size_t(columns) * mode.bytesPerColumn;
    if (n < length) return Await(length);
    // Only the columns that can still fit on the line are drawn.
    const int room = std::max(0, Target().width - lineX);
    const int fitting = std::min(columns, (room + mode.widthScale - 1) / mode.widthScale);
    AddLineImage(
        ColumnBits(p + 5, fitting, mode.bytesPerColumn, mode.widthScale, mode.heightScale));
    return length;
}

size_t VirtualPrinter::State::GraphicsCommand(const uint8_t* p, size_t n) {
    // GS ( L pL pH m fn ... or GS 8 L p1 p2 p3 p4 m fn ...: the count starts at m.
    const bool wide = p[1] == '8';
    const size_t header = wide ? 7 : 5;
    if (n < header) return kNeedMore;
    const size_t count =
        wide ? size_t(p[3]) | size_t(p[4]) << 8 | size_t(p[5]) << 16 | size_t(p[6]) << 24
             : size_t(p[3]) | size_t(p[4]) << 8;
    if (count > kLargestCommandBytes || count < 2) {
        Unknown(p, header);
        return header;
    }
    const size_t length = header + count;
    if (n < length) return Await(length);
    const uint8_t* q = p + header; // m fn parameters
    const uint8_t fn = q[1];
    if (fn == 2 || fn == 50) {
        if (graphicsStored) {
            const StoredGraphics& g = storedGraphics;
            PlaceBits(g.width, g.height, g.widthScale, g.heightScale,
                      [&g](int x, int y) { return StoredBit(g, x, y); });
        }
        return length;
    }
    if (fn == 112 || fn == 113) {
        // a bx by c xL xH yL yH data: one-bit tone (48), scale 1 or 2, first colour (49).
        if (count < 10) {
            Unknown(p, length);
            return length;
        }
        const int widthScale = q[3], heightScale = q[4];
        const int width = q[6] | q[7] << 8, height = q[8] | q[9] << 8;
        const size_t dataBytes =
            fn == 112 ? size_t((width + 7) / 8) * height : size_t(width) * ((height + 7) / 8);
        if (q[2] != 48 || widthScale < 1 || widthScale > 2 || heightScale < 1 || heightScale > 2 ||
            count - 10 < dataBytes) {
            NamedUnknown(p, length, "GS ( L graphics this printer does not store");
            return length;
        }
        if (q[5] != 49) return length; // the other colours of two-colour paper: not on this paper
        // Kept as sent and drawn when printed: the bits are at most the command's own size.
        storedGraphics.bits = std::vector<uint8_t>(q + 10, q + 10 + dataBytes);
        storedGraphics.columns = fn == 113;
        storedGraphics.width = width;
        storedGraphics.height = height;
        storedGraphics.widthScale = widthScale;
        storedGraphics.heightScale = heightScale;
        graphicsStored = true;
        return length;
    }
    NamedUnknown(p, length, "GS ( L function " + std::to_string(fn));
    return length;
}
