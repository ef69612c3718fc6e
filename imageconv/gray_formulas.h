// The gray formulas as inline functions, so the per-pixel loops of the converter inline them;
// the exported RGB2Gray* functions are these same functions.
#ifndef ORVEL_IMAGECONV_GRAY_FORMULAS_H
#define ORVEL_IMAGECONV_GRAY_FORMULAS_H

#include <cmath>

namespace gray {

inline unsigned char Larger(unsigned char a, unsigned char b) {
    return a > b ? a : b;
}
inline unsigned char Smaller(unsigned char a, unsigned char b) {
    return a < b ? a : b;
}

// Each channel's weighted term depends on that channel alone, so tables of the very same
// doubles give the same sums as multiplying per pixel; only the additions remain per pixel.
struct ChannelTerms {
    double red[256], green[256], blue[256];
    ChannelTerms(double redWeight, double greenWeight, double blueWeight, double power) {
        for (int v = 0; v < 256; ++v) {
            const double level = power == 1.0 ? v : std::pow(v, power);
            red[v] = redWeight * level;
            green[v] = greenWeight * level;
            blue[v] = blueWeight * level;
        }
    }
    // Red plus green first, then blue, as the formulas add them.
    double sum(unsigned char b, unsigned char g, unsigned char r) const {
        double redGreen = red[r] + green[g];
        return redGreen + blue[b];
    }
};

// Built on first use, not when the library is loaded.
inline const ChannelTerms& TypicalTerms() {
    static const ChannelTerms terms(0.299, 0.587, 0.114, 1.0);
    return terms;
}
inline const ChannelTerms& PhotoShopTerms() {
    static const ChannelTerms terms(0.2973, 0.6274, 0.0753, 2.2);
    return terms;
}

// 0.299 R + 0.587 G first, then + 0.114 B, in doubles, truncated.
inline unsigned char Typical(const ChannelTerms& terms, unsigned char b, unsigned char g,
                             unsigned char r) {
    return static_cast<unsigned char>(static_cast<int>(terms.sum(b, g, r)));
}
inline unsigned char Typical(unsigned char b, unsigned char g, unsigned char r) {
    return Typical(TypicalTerms(), b, g, r);
}

inline unsigned char Average(unsigned char b, unsigned char g, unsigned char r) {
    return static_cast<unsigned char>((r + g + b) / 3);
}
// (0.2973 R^2.2 + 0.6274 G^2.2 + 0.0753 B^2.2)^(1/2.2), truncated.
inline unsigned char InPhotoShop(const ChannelTerms& terms, unsigned char b, unsigned char g,
                                 unsigned char r) {
    return static_cast<unsigned char>(
        static_cast<int>(std::pow(terms.sum(b, g, r), 0.45454545454545453)));
}
inline unsigned char InPhotoShop(unsigned char b, unsigned char g, unsigned char r) {
    return InPhotoShop(PhotoShopTerms(), b, g, r);
}

inline unsigned char Max(unsigned char b, unsigned char g, unsigned char r) {
    return Larger(Larger(r, g), b);
}
inline unsigned char MaxMin(unsigned char b, unsigned char g, unsigned char r) {
    return static_cast<unsigned char>((Max(b, g, r) + Smaller(Smaller(r, g), b)) / 2);
}
inline unsigned char Min(unsigned char b, unsigned char g, unsigned char r) {
    return Smaller(Smaller(r, g), b);
}

} // namespace gray

#endif
