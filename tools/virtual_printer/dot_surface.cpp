/*
 * Keeps dots row by row in one vector whose width stays fixed while its height grows. SetDot and
 * Paste clip at the left, right and top edges, and call EnsureHeight before they write below the
 * last row. Turned builds a separate surface and UsedWidth only reads.
 */
#include "dot_surface.h"

#include <algorithm>

void DotSurface::EnsureHeight(int height) {
    if (height <= height_) return;
    // Rows are appended at the end, so existing dots keep their offsets.
    dots_.resize(size_t(width_) * height, 0);
    height_ = height;
}

void DotSurface::SetDot(int x, int y, bool printed) {
    if (x < 0 || y < 0 || x >= width_) return;
    EnsureHeight(y + 1);
    dots_[size_t(y) * width_ + x] = printed ? 1 : 0;
}

void DotSurface::Paste(const DotSurface& source, int x, int y) {
    // The source columns that land on this surface; rows above it are dropped, rows below added
    // as far as a printed dot reaches.
    const int first = std::max(0, -x);
    // A 10-wide source at x = -3 on an 8-wide surface gives columns 3 to 9, landing on 0 to 6.
    const int last = std::min(source.width(), width_ - x);
    if (first >= last) return;
    for (int row = std::max(0, -y); row < source.height(); ++row) {
        const uint8_t* from = source.Row(row) + first;
        const uint8_t* end = source.Row(row) + last;
        if (!AnyPrinted(from, last - first)) continue;
        EnsureHeight(y + row + 1);
        // Taken after EnsureHeight, whose resize can move the dots.
        uint8_t* to = Row(y + row) + x + first;
        for (; from < end; ++from, ++to)
            *to |= *from;
    }
}

DotSurface DotSurface::Turned(int quarterTurns) const {
    // Wraps any count: 5 becomes 1, -1 becomes 3.
    quarterTurns &= 3;
    const bool swap = quarterTurns % 2 == 1;
    DotSurface turned(swap ? height_ : width_, swap ? width_ : height_);
    for (int y = 0; y < height_; ++y) {
        const uint8_t* row = Row(y);
        for (int x = 0; x < width_; ++x) {
            if (!row[x]) continue;
            switch (quarterTurns) {
            case 0:
                turned.Row(y)[x] = 1;
                break;
            case 1:
                // On a 3 x 2 surface, dot (0, 0) moves to column 1, row 0.
                turned.Row(x)[height_ - 1 - y] = 1;
                break;
            case 2:
                turned.Row(height_ - 1 - y)[width_ - 1 - x] = 1;
                break;
            default:
                turned.Row(width_ - 1 - x)[y] = 1;
                break;
            }
        }
    }
    return turned;
}

int DotSurface::UsedWidth() const {
    int used = 0;
    for (int y = 0; y < height_; ++y)
        for (int x = width_ - 1; x >= used; --x)
            if (dots_[size_t(y) * width_ + x]) {
                // Later rows stop at this column, since only dots further right can widen the
                // result.
                used = x + 1;
                break;
            }
    return used;
}
