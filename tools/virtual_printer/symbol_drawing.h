// Symbols drawn with libzint, knowing nothing of the printer: data and settings in, dots out.
#ifndef ORVEL_TOOLS_SYMBOL_DRAWING_H
#define ORVEL_TOOLS_SYMBOL_DRAWING_H

#include "dot_surface.h"

#include <cstdint>
#include <string>
#include <vector>

// A zint symbol (its BARCODE_ kind and data) with modules moduleWidth dots wide and rows
// rowHeight dots tall; option1-3 and the input mode as zint takes them. False when zint refuses
// the data. hri (may be null) gets the human-readable text.
bool DrawZintSymbol(int symbology, const std::vector<uint8_t>& data, int moduleWidth, int rowHeight,
                    int option1, int option2, DotSurface* drawn, std::string* hri,
                    int inputMode = 0 /* DATA_MODE */, int option3 = 0);

// A symbol zint draws only as a picture (MaxiCode's hexagons and bullseye), scaled to
// widthDots across. False when zint refuses the data.
bool DrawZintPicture(int symbology, const std::vector<uint8_t>& data, int option1, int widthDots,
                     DotSurface* drawn);

#endif
