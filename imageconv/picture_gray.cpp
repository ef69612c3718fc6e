/*
 * Turns rows of decoded pixels into one gray byte per pixel. GrayMaker::row copies gray rows,
 * composites gray with alpha over white, and for colour picks the formula and the layout once per
 * row, before the pixel loop starts. The layout step reduces each pixel to opaque blue, green and
 * red, so the formulas need not know of alpha or ink.
 */
#include "picture_gray.h"

#include "gray_formulas.h"

#include <cstring>

namespace {

// Colour rows: each pixel's blue, green and red taken by `bgr`, the formula inlined.
template <class Formula, class Bgr>
void ColourRow(const unsigned char* in, int width, int step, unsigned char* out, Formula formula,
               Bgr bgr) {
    for (int x = 0; x < width; ++x, in += step) {
        unsigned char b, g, r;
        bgr(in, &b, &g, &r);
        out[x] = formula(b, g, r);
    }
}

// Each case passes its own lambda, so the inner loop is built per layout and tests nothing per
// pixel. Gray and GrayAlpha must not come here: they would fall to the default and be read as four
// ink bytes.
template <class Formula>
void ColourRow(PixelLayout layout, const unsigned char* in, int width, unsigned char* out,
               Formula f) {
    switch (layout) {
    case PixelLayout::Rgb:
        ColourRow(in, width, 3, out, f, [](const unsigned char* p, auto* b, auto* g, auto* r) {
            *r = p[0], *g = p[1], *b = p[2];
        });
        break;
    case PixelLayout::Rgba:
        // Channel 100 under alpha 128 becomes 177; alpha 0 gives 255, bare paper.
        ColourRow(in, width, 4, out, f, [](const unsigned char* p, auto* b, auto* g, auto* r) {
            *r = OverWhite(p[0], p[3]), *g = OverWhite(p[1], p[3]), *b = OverWhite(p[2], p[3]);
        });
        break;
    case PixelLayout::Bgr:
        ColourRow(in, width, 3, out, f, [](const unsigned char* p, auto* b, auto* g, auto* r) {
            *b = p[0], *g = p[1], *r = p[2];
        });
        break;
    case PixelLayout::Bgra:
        ColourRow(in, width, 4, out, f, [](const unsigned char* p, auto* b, auto* g, auto* r) {
            *b = OverWhite(p[0], p[3]), *g = OverWhite(p[1], p[3]), *r = OverWhite(p[2], p[3]);
        });
        break;
    case PixelLayout::Cmyk:
        ColourRow(in, width, 4, out, f, [](const unsigned char* p, auto* b, auto* g, auto* r) {
            // The light that the black ink leaves: with black 128 and no cyan, k is 127 and red is
            // LightOf(255, 127) = 127.
            const unsigned k = 255u - p[3];
            *r = LightOf(255u - p[0], k), *g = LightOf(255u - p[1], k),
            *b = LightOf(255u - p[2], k);
        });
        break;
    // These bytes already are light, 0 for full ink, so they multiply without the subtraction.
    default: // CmykInverted
        ColourRow(in, width, 4, out, f, [](const unsigned char* p, auto* b, auto* g, auto* r) {
            *r = LightOf(p[0], p[3]), *g = LightOf(p[1], p[3]), *b = LightOf(p[2], p[3]);
        });
        break;
    }
}

} // namespace

GrayMaker::GrayMaker(GrayAlgorithm formula) : formula_(formula) {}

unsigned char GrayMaker::pixel(unsigned char b, unsigned char g, unsigned char r) const {
    return WithGrayFormula(formula_, [b, g, r](auto formula) { return formula(b, g, r); });
}

void GrayMaker::row(PixelLayout layout, const unsigned char* in, int width,
                    unsigned char* out) const {
    if (layout == PixelLayout::Gray) {
        memcpy(out, in, static_cast<size_t>(width));
        return;
    }
    if (layout == PixelLayout::GrayAlpha) {
        for (int x = 0; x < width; ++x, in += 2)
            out[x] = OverWhite(in[0], in[1]);
        return;
    }
    // WithGrayFormula hands back its callable's result, as pixel() relies on; the 0 only fills
    // that place.
    WithGrayFormula(formula_, [&](auto formula) {
        ColourRow(layout, in, width, out, formula);
        return 0;
    });
}
