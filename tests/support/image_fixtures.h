// Small picture files for the image tests: BMP files of any depth built byte by byte, JPEG
// and PNG files written with libjpeg and libpng, and a reference JPEG decode.
#ifndef ORVEL_TESTS_IMAGE_FIXTURES_H
#define ORVEL_TESTS_IMAGE_FIXTURES_H

#include "escpos_bytes.h"

#include <cstdint>
#include <functional>
#include <string>

struct Bgr {
    uint8_t b, g, r;
};

// Palette entries are 4 bytes each (blue, green, red, reserved).
Bytes PaletteOf(std::initializer_list<Bgr> colours);
extern const Bytes kDarkFirstPalette;  // 00 00 00 00, FF FF FF 00
extern const Bytes kLightFirstPalette; // FF FF FF 00, 00 00 00 00

// A BMP file: 14 + 40 header bytes, then the palette, then the rows as given (bottom row first,
// already padded). colourCount goes to biClrUsed; bfOffBits counts the palette.
Bytes MakeBmp(int32_t width, int32_t height, uint16_t depth, const Bytes& palette,
              const Bytes& rows, uint32_t colourCount = 0);
// Bytes per BMP row for a depth and width: ((depth * width + 31) / 32) * 4.
int BmpStride(int depth, int width);
// 24-bit rows, bottom row first, from a colour per pixel given top-down (x, y from the top).
Bytes Rows24(int width, int height, const std::function<Bgr(int x, int y)>& pixel);

// Samples are given top-down, row after row: 3 bytes (R, G, B), 1 byte (gray) or 4 (CMYK).
// progressive: libjpeg's simple progression script instead of one baseline scan.
void WriteJpeg(const std::string& path, int width, int height, int components, const Bytes& samples,
               int densityUnit = 0, int xDensity = 1, int yDensity = 1, bool progressive = false);
// What libjpeg decodes the file to with default settings: rows top-down, no fill.
bool DecodeJpeg(const std::string& path, int& width, int& height, int& components, Bytes& samples);

// rows: top-down, each row as libpng expects it for the colour type and bit depth.
void WritePng(const std::string& path, int width, int height, int colorType, int bitDepth,
              const Bytes& rows, const Bytes& rgbPalette = {}, const Bytes& transparency = {});

#endif
