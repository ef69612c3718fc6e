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

// 0.299 R + 0.587 G first, then + 0.114 B, truncated.
inline unsigned char Typical(unsigned char b, unsigned char g, unsigned char r) {
    double redGreen = 0.299 * r + 0.587 * g;
    double sum = redGreen + 0.114 * b;
    return static_cast<unsigned char>(static_cast<int>(sum));
}
inline unsigned char Average(unsigned char b, unsigned char g, unsigned char r) {
    return static_cast<unsigned char>((r + g + b) / 3);
}
inline unsigned char InPhotoShop(unsigned char b, unsigned char g, unsigned char r) {
    double redGreen = 0.2973 * std::pow(r, 2.2) + 0.6274 * std::pow(g, 2.2);
    double sum = redGreen + 0.0753 * std::pow(b, 2.2);
    return static_cast<unsigned char>(static_cast<int>(std::pow(sum, 0.45454545454545453)));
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
