// The gray formulas as inline functions, so the per-pixel loops of the converter inline them;
// the exported RGB2Gray* functions are these same functions. WithGrayFormula is the one place
// that maps a GrayAlgorithm to its formula.
#ifndef ORVEL_IMAGECONV_GRAY_FORMULAS_H
#define ORVEL_IMAGECONV_GRAY_FORMULAS_H

#include "include/monobmp.h"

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

// Built on first use, not when the library is loaded. Defined out of line: a static inside an
// inline function becomes a unique global symbol, and the loader never unloads a library that
// has one, so the settings would outlive the SDK's dlclose.
const ChannelTerms& TypicalTerms();
const ChannelTerms& PhotoShopTerms();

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

// Each formula as a function object, so that a loop templated on it inlines it. The two over
// tables hold them, so the per-pixel loop does not look them up.
struct TypicalFormula {
    const ChannelTerms& terms = TypicalTerms();
    unsigned char operator()(unsigned char b, unsigned char g, unsigned char r) const {
        return Typical(terms, b, g, r);
    }
};
struct InPhotoShopFormula {
    const ChannelTerms& terms = PhotoShopTerms();
    unsigned char operator()(unsigned char b, unsigned char g, unsigned char r) const {
        return InPhotoShop(terms, b, g, r);
    }
};
#define ORVEL_GRAY_FUNCTOR(name)                                                                   \
    struct name##Formula {                                                                         \
        unsigned char operator()(unsigned char b, unsigned char g, unsigned char r) const {        \
            return name(b, g, r);                                                                  \
        }                                                                                          \
    };
ORVEL_GRAY_FUNCTOR(Average)
ORVEL_GRAY_FUNCTOR(Max)
ORVEL_GRAY_FUNCTOR(MaxMin)
ORVEL_GRAY_FUNCTOR(Min)
#undef ORVEL_GRAY_FUNCTOR

} // namespace gray

// use(formula) with the function object of the algorithm; every value other than 0 to 4
// selects Min.
template <class Use>
auto WithGrayFormula(GrayAlgorithm algorithm, Use&& use) {
    switch (static_cast<int>(algorithm)) {
    case Typical:
        return use(gray::TypicalFormula());
    case Average:
        return use(gray::AverageFormula());
    case InPhotoShop:
        return use(gray::InPhotoShopFormula());
    case Max:
        return use(gray::MaxFormula());
    case MaxMin:
        return use(gray::MaxMinFormula());
    default:
        return use(gray::MinFormula());
    }
}

#endif
