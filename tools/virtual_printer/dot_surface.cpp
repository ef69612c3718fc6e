/*
 * Stores one byte per dot, row after row, with a width that stays fixed while the height grows.
 * Writing goes through SetDot, which Paste and Turned also use.
 */
#include "dot_surface.h"

void DotSurface::EnsureHeight(int height) {
    if (height <= height_) return;
    // The width never changes, so adding zeros at the end keeps each old dot at y * width_ + x.
    dots_.resize(size_t(width_) * height, 0);
    height_ = height;
}

void DotSurface::SetDot(int x, int y, bool printed) {
    if (x < 0 || y < 0 || x >= width_) return;
    EnsureHeight(y + 1);
    dots_[size_t(y) * width_ + x] = printed ? 1 : 0;
}

void DotSurface::Paste(const DotSurface& source, int x, int y) {
    for (int row = 0; row < source.height(); ++row)
        for (int column = 0; column < source.width(); ++column)
            if (source.Dot(column, row)) SetDot(x + column, y + row);
}

DotSurface DotSurface::Turned(int quarterTurns) const {
    quarterTurns &= 3;
    const bool swap = quarterTurns % 2 == 1;
    DotSurface turned(swap ? height_ : width_, swap ? width_ : height_);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            if (!Dot(x, y)) continue;
            switch (quarterTurns) {
            case 0:
                turned.SetDot(x, y);
                break;
            case 1:
                // A clockwise quarter turn: the top row becomes the right column. On a surface 2
                // high, (0, 0) goes to (1, 0).
                turned.SetDot(height_ - 1 - y, x);
                break;
            case 2:
                turned.SetDot(width_ - 1 - x, height_ - 1 - y);
                break;
            default:
                turned.SetDot(y, width_ - 1 - x);
                break;
            }
        }
    return turned;
}

int DotSurface::UsedWidth() const {
    // Each row is searched only down to the widest column found so far.
    int used = 0;
    for (int y = 0; y < height_; ++y)
        for (int x = width_ - 1; x >= used; --x)
            if (dots_[size_t(y) * width_ + x]) {
                used = x + 1;
                break;
            }
    return used;
}
