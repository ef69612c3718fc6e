// Pictures as applications send them besides GS v 0: ESC * bit-image strips (columns of 8 or 24
// dots, part of the text line) and GS ( L / GS 8 L graphics (a raster or column picture stored,
// then printed by its own function).
#include "printer_state.h"

#include <algorithm>

namespace {

constexpr size_t kNeedMore = 0;
// Larger pictures than this are taken for garbage rather than waited for.
constexpr size_t kLargestGraphicsBytes = size_t(16) << 20;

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
// drawn widthScale x heightScale dots.
DotSurface ColumnBits(const uint8_t* data, int columns, int bytesPerColumn, int widthScale,
                      int heightScale) {
    DotSurface image(columns * widthScale, bytesPerColumn * 8 * heightScale);
    for (int x = 0; x < columns; ++x)
        for (int byte = 0; byte < bytesPerColumn; ++byte) {
            const uint8_t bits = data[size_t(x) * bytesPerColumn + byte];
            if (bits == 0) continue;
            for (int bit = 0; bit < 8; ++bit)
                if ((bits >> (7 - bit)) & 1)
                    for (int dy = 0; dy < heightScale; ++dy)
                        for (int dx = 0; dx < widthScale; ++dx)
                            image.SetDot(x * widthScale + dx,
                                         ((byte * 8 + bit) * heightScale) + dy);
        }
    return image;
}

// Rows of bits (rowBytes bytes per row, bit 7 leftmost), each bit widthScale x heightScale dots.
DotSurface RowBits(const uint8_t* data, int width, int rows, int widthScale, int heightScale) {
    const int rowBytes = (width + 7) / 8;
    DotSurface image(width * widthScale, rows * heightScale);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            if ((data[size_t(y) * rowBytes + x / 8] >> (7 - x % 8)) & 1)
                for (int dy = 0; dy < heightScale; ++dy)
                    for (int dx = 0; dx < widthScale; ++dx)
                        image.SetDot(x * widthScale + dx, y * heightScale + dy);
    return image;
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
    line.push_back({std::move(image), lineX});
    lineX += line.back().dots.width();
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
    if (n < length) return kNeedMore;
    AddLineImage(
        ColumnBits(p + 5, columns, mode.bytesPerColumn, mode.widthScale, mode.heightScale));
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
    if (count > kLargestGraphicsBytes || count < 2) {
        Unknown(p, header);
        return header;
    }
    const size_t length = header + count;
    if (n < length) return kNeedMore;
    const uint8_t* q = p + header; // m fn parameters
    const uint8_t fn = q[1];
    if (fn == 2 || fn == 50) {
        if (graphicsStored) PlaceBlock(storedGraphics);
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
        storedGraphics = fn == 112 ? RowBits(q + 10, width, height, widthScale, heightScale) : [&] {
            DotSurface image = ColumnBits(q + 10, width, (height + 7) / 8, widthScale, heightScale);
            DotSurface cut(image.width(), height * heightScale);
            for (int y = 0; y < cut.height(); ++y)
                for (int x = 0; x < cut.width(); ++x)
                    if (image.Dot(x, y)) cut.SetDot(x, y);
            return cut;
        }();
        graphicsStored = true;
        return length;
    }
    NamedUnknown(p, length, "GS ( L function " + std::to_string(fn));
    return length;
}
