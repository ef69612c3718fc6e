// Decoded pixels of any layout to gray values: colour through the chosen formula, gray levels as
// they are; transparency composited over white paper first.
#ifndef ORVEL_IMAGECONV_PICTURE_GRAY_H
#define ORVEL_IMAGECONV_PICTURE_GRAY_H

#include "include/monobmp.h"

enum class PixelLayout {
    Gray,        // 1 byte
    GrayAlpha,   // gray, alpha
    Rgb,         // red, green, blue
    Rgba,        // red, green, blue, alpha
    Bgr,         // blue, green, red (BMP)
    Bgra,        // blue, green, red, alpha
    Cmyk,        // ink amounts, 255 full
    CmykInverted // 255 - ink, as Adobe writes them
};

// Channel c over white paper under alpha a: round((c a + 255 (255 - a)) / 255).
inline unsigned char OverWhite(unsigned c, unsigned a) {
    return static_cast<unsigned char>((c * a + 255 * (255 - a) + 127) / 255);
}

// Light left by two inks of 255 - p and 255 - q: round(p q / 255).
inline unsigned char LightOf(unsigned p, unsigned q) {
    return static_cast<unsigned char>((p * q + 127) / 255);
}

class GrayMaker {
  public:
    explicit GrayMaker(GrayAlgorithm formula);
    // Gray values of width pixels.
    void row(PixelLayout layout, const unsigned char* in, int width, unsigned char* out) const;
    // The gray value of one blue, green, red pixel.
    unsigned char pixel(unsigned char b, unsigned char g, unsigned char r) const;

  private:
    GrayAlgorithm formula_;
};

#endif
