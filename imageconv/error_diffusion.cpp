#include "error_diffusion.h"

#include "bmp_format.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMargin = 2;              // spare entries beyond either edge of an error row
constexpr int32_t kUnit = 16;           // errors in 1/16 of a gray level
constexpr int32_t kWhite = 255 * kUnit; //
constexpr int32_t kMiddle = 128 * kUnit;

// a x weight / 16, rounded halves up (an arithmetic shift rounds toward minus infinity).
inline int32_t Share(int32_t error, int32_t weight) {
    return (error * weight + 8) >> 4;
}

inline void SetWhite(unsigned char* out, int x) {
    out[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
}

} // namespace

bool DiffusesError(int32_t method) {
    return method == DitherFloydSteinberg || method == DitherFloydSteinbergRows ||
           method == DitherAtkinson;
}

ErrorDiffusion::ErrorDiffusion(int32_t method, int width)
    : method_(method), width_(width),
      errors_(method == DitherAtkinson ? 3 : 2,
              std::vector<int32_t>(static_cast<size_t>(width) + 2 * kMargin)) {}

void ErrorDiffusion::row(const unsigned char* gray, unsigned char* out) {
    memset(out, 0, static_cast<size_t>(BmpRowBytes(1, static_cast<uint64_t>(width_))));
    if (method_ == DitherAtkinson)
        atkinson(gray, out);
    else
        floydSteinberg(gray, out);
    advance();
}

// The current row's errors are spent: its buffer becomes the last of the rows ahead.
void ErrorDiffusion::advance() {
    std::fill(errors_[first_].begin(), errors_[first_].end(), 0);
    first_ = (first_ + 1) % errors_.size();
    ++rowNumber_;
}

// 7/16 ahead, 3/16 behind below, 5/16 below, 1/16 ahead below; serpentine: every other row
// right to left.
void ErrorDiffusion::floydSteinberg(const unsigned char* gray, unsigned char* out) {
    int32_t* here = errorRow(0) + kMargin;
    int32_t* below = errorRow(1) + kMargin;
    const bool leftToRight = method_ == DitherFloydSteinbergRows || rowNumber_ % 2 == 0;
    const int step = leftToRight ? 1 : -1;
    for (int i = 0, x = leftToRight ? 0 : width_ - 1; i < width_; ++i, x += step) {
        const int32_t value = gray[x] * kUnit + here[x];
        int32_t error = value;
        if (value >= kMiddle) {
            SetWhite(out, x);
            error = value - kWhite;
        }
        const int32_t ahead = Share(error, 7), behindBelow = Share(error, 3),
                      straightBelow = Share(error, 5);
        here[x + step] += ahead;
        below[x - step] += behindBelow;
        below[x] += straightBelow;
        below[x + step] += error - ahead - behindBelow - straightBelow;
    }
}

// 1/8 to the next two, the three below and the one two rows below: 1/4 of the error is dropped.
void ErrorDiffusion::atkinson(const unsigned char* gray, unsigned char* out) {
    int32_t* here = errorRow(0) + kMargin;
    int32_t* below = errorRow(1) + kMargin;
    int32_t* twoBelow = errorRow(2) + kMargin;
    for (int x = 0; x < width_; ++x) {
        const int32_t value = gray[x] * kUnit + here[x];
        int32_t error = value;
        if (value >= kMiddle) {
            SetWhite(out, x);
            error = value - kWhite;
        }
        const int32_t eighth = Share(error, 2);
        here[x + 1] += eighth;
        here[x + 2] += eighth;
        below[x - 1] += eighth;
        below[x] += eighth;
        below[x + 1] += eighth;
        twoBelow[x] += eighth;
    }
}
