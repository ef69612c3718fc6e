// Receipt pictures as PNG files: white paper, black dots, one pixel per dot.
#ifndef ORVEL_TOOLS_PNG_OUTPUT_H
#define ORVEL_TOOLS_PNG_OUTPUT_H

#include "dot_surface.h"

#include <string>

// False when the file cannot be written (nothing is left half-written under path's name then
// but what libpng managed before the error).
bool WriteDotsPng(const DotSurface& dots, const std::string& path);

// The same PNG in memory, byte for byte what WriteDotsPng writes; false (bytes empty or partial)
// when it cannot be made.
bool EncodeDotsPng(const DotSurface& dots, std::string* bytes);

#endif
