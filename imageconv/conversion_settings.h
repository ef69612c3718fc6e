// Process-wide settings of the image conversion library, exported as data symbols.
#ifndef ORVEL_IMAGECONV_CONVERSION_SETTINGS_H
#define ORVEL_IMAGECONV_CONVERSION_SETTINGS_H

#include "monobmp.h" // GrayAlgorithm and the settings' declarations with C linkage

#include <cstdint>

constexpr uint64_t kDefaultMaxImagePixels = 64000000; // 8000 x 8000

// True when a source declaring width x height pixels may be decoded: neither side 0 and the
// product within the pixel limit (setMaxImagePixels).
bool ImagePixelsAllowed(uint64_t width, uint64_t height);
// The pixel limit in force.
uint64_t MaxImagePixels();

#endif
