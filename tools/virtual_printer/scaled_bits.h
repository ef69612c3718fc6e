// The one way a picture of bits becomes printer dots: each bit of a columns x rows field drawn
// as a block dotsWide x dotsTall. Rasters, column strips, graphics, stored images, symbol
// modules and character cells all go through it.
#ifndef ORVEL_TOOLS_SCALED_BITS_H
#define ORVEL_TOOLS_SCALED_BITS_H

#include "dot_surface.h"

// bit(x, y) is true for a printed bit; x counts columns from the left, y rows from the top.
template <typename Bit>
DotSurface ScaledBits(int columns, int rows, int dotsWide, int dotsTall, const Bit& bit) {
    DotSurface dots(columns * dotsWide, rows * dotsTall);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            if (bit(x, y))
                for (int dy = 0; dy < dotsTall; ++dy)
                    for (int dx = 0; dx < dotsWide; ++dx)
                        dots.SetDot(x * dotsWide + dx, y * dotsTall + dy);
    return dots;
}

#endif
