// The one way a picture of bits becomes printer dots: each bit of a columns x rows field drawn
// as a block dotsWide x dotsTall. Rasters, column strips, graphics, stored images, symbol
// modules and character cells all go through it.
#ifndef ORVEL_TOOLS_SCALED_BITS_H
#define ORVEL_TOOLS_SCALED_BITS_H

#include "dot_surface.h"

#include <algorithm>
#include <cstdint>

// bit(x, y) is true for a printed bit; x counts columns from the left, y rows from the top.
template <typename Bit>
DotSurface ScaledBits(int columns, int rows, int dotsWide, int dotsTall, const Bit& bit) {
    DotSurface dots(columns * dotsWide, rows * dotsTall);
    for (int y = 0; y < rows; ++y) {
        if (dotsTall <= 0) break;
        uint8_t* first = dots.Row(y * dotsTall);
        for (int x = 0; x < columns; ++x)
            if (bit(x, y)) std::fill_n(first + size_t(x) * dotsWide, dotsWide, uint8_t(1));
        for (int dy = 1; dy < dotsTall; ++dy)
            std::copy_n(first, dots.width(), dots.Row(y * dotsTall + dy));
    }
    return dots;
}

#endif
