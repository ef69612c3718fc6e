// The exported gray functions, blue first (the byte order of a BMP pixel).
#include "gray_formulas.h"

#include "conversion_settings.h"

// A power of 1.0 skips std::pow, so the tables hold plain weight x level products.
const gray::ChannelTerms& gray::TypicalTerms() {
    static const ChannelTerms terms(0.299, 0.587, 0.114, 1.0);
    return terms;
}
// The 2.2 power is already in the tables; only the closing root is left to take per pixel.
const gray::ChannelTerms& gray::PhotoShopTerms() {
    static const ChannelTerms terms(0.2973, 0.6274, 0.0753, 2.2);
    return terms;
}

unsigned char max(unsigned char a, unsigned char b) {
    return gray::Larger(a, b);
}
unsigned char min(unsigned char a, unsigned char b) {
    return gray::Smaller(a, b);
}

// Pure red (0, 0, 255) sums to 76.245 and is stored as 76.
void RGB2GrayTypical(unsigned char* out, unsigned char b, unsigned char g, unsigned char r) {
    *out = gray::Typical(b, g, r);
}
// Integer division drops the remainder: 10, 10 and 12 give 32 / 3 = 10.
void RGB2GrayAverage(unsigned char* out, unsigned char b, unsigned char g, unsigned char r) {
    *out = gray::Average(b, g, r);
}
void RGB2GrayInPhotoShop(unsigned char* out, unsigned char b, unsigned char g, unsigned char r) {
    *out = gray::InPhotoShop(b, g, r);
}
void RGB2GrayMax(unsigned char* out, unsigned char b, unsigned char g, unsigned char r) {
    *out = gray::Max(b, g, r);
}
// The middle channel has no influence: 10, 101 and 200 give (200 + 10) / 2 = 105.
void RGB2GrayMaxMin(unsigned char* out, unsigned char b, unsigned char g, unsigned char r) {
    *out = gray::MaxMin(b, g, r);
}
void RGB2GrayMin(unsigned char* out, unsigned char b, unsigned char g, unsigned char r) {
    *out = gray::Min(b, g, r);
}

// Each formula is a type of its own, so the lambda takes auto and is instantiated once per
// formula.
void RGB2Gray(unsigned char* out, unsigned char b, unsigned char g, unsigned char r,
              GrayAlgorithm algorithm) {
    *out = WithGrayFormula(algorithm, [b, g, r](auto formula) { return formula(b, g, r); });
}
