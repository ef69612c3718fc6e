#include "error_diffusion.h"

#include "bmp_format.h"
#include "floyd_steinberg.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMargin = 2; // spare entries beyond either edge of an error row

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
      errors_(method == DitherAtkinson ? 3 : 1,
              std::vector<int32_t>(static_cast<size_t>(width) + 2 * kMargin)) {}

void ErrorDiffusion::row(const unsigned char* gray, unsigned char* out) {
    memset(out, 0, static_cast<size_t>(BmpRowBytes(1, static_cast<uint64_t>(width_))));
    if (method_ == DitherAtkinson) {
        atkinson(gray, out);
        advance();
    } else {
        floydSteinberg(gray, out);
        ++rowNumber_;
    }
}

// The current row's errors are spent: its buffer becomes the last of the rows ahead (Atkinson).
void ErrorDiffusion::advance() {
    std::fill(errors_[first_].begin(), errors_[first_].end(), 0);
    first_ = (first_ + 1) % errors_.size();
    ++rowNumber_;
}

// 7/16 ahead, 3/16 behind below, 5/16 below, 1/16 ahead below; serpentine: every other row
// right to left. One error row serves both rows: entry x holds the error carried to pixel x of
// this row until the pixel is read, and from then on what this row passes to pixel x below. The
// shares to the two entries below that are still open stay in registers, so each entry is
// written once, complete.
namespace {

// Pixels from ... to - 1 left to right (from a multiple of 8), their bits into out, a byte at
// a time; a last partial byte is or-ed in.
void LeftToRight(FloydSteinbergCarry& carry, const unsigned char* gray, int32_t* errors,
                 unsigned char* out, int from, int to) {
    int x = from;
    for (; x + 8 <= to; x += 8) {
        unsigned byte = 0;
        for (int k = 0; k < 8; ++k)
            byte = byte << 1 | (carry.pixel<1>(gray, errors, x + k) ? 1u : 0u);
        out[x >> 3] = static_cast<unsigned char>(byte);
    }
    if (x >= to) return;
    unsigned byte = 0;
    for (int k = x; k < to; ++k)
        byte = byte << 1 | (carry.pixel<1>(gray, errors, k) ? 1u : 0u);
    out[x >> 3] |= static_cast<unsigned char>(byte << (8 - (to - x)));
}

void FloydSteinbergRightToLeft(const unsigned char* gray, int32_t* errors, int width,
                               unsigned char* out) {
    FloydSteinbergCarry carry;
    for (int x = width - 1; x >= 0; --x) // or-ed without a branch: the dots are random
        out[x >> 3] |=
            static_cast<unsigned char>(carry.pixel<-1>(gray, errors, x) << (7 - (x & 7)));
    errors[0] = carry.open; // the last pixel's own entry below
}

void FloydSteinbergLeftToRight(const unsigned char* gray, int32_t* errors, int width,
                               unsigned char* out) {
    FloydSteinbergCarry carry;
    LeftToRight(carry, gray, errors, out, 0, width);
    errors[width - 1] = carry.open;
}

} // namespace

void ErrorDiffusion::floydSteinberg(const unsigned char* gray, unsigned char* out) {
    int32_t* errors = errors_[0].data() + kMargin;
    if (method_ == DitherFloydSteinbergRows || rowNumber_ % 2 == 0)
        FloydSteinbergLeftToRight(gray, errors, width_, out);
    else
        FloydSteinbergRightToLeft(gray, errors, width_, out);
}

int ErrorDiffusion::rowsAtOnce() const {
    return method_ == DitherFloydSteinbergRows ? FloydSteinbergGroupRows() : 1;
}

void ErrorDiffusion::rows(const unsigned char* const* gray, unsigned char* const* out) {
    const size_t bytes = static_cast<size_t>(BmpRowBytes(1, static_cast<uint64_t>(width_)));
    const int count = FloydSteinbergGroupRows();
    for (int k = 0; k < count; ++k)
        memset(out[k], 0, bytes);
    masks_.resize(FloydSteinbergScratchBytes(width_));
    FloydSteinbergRowGroup(count, gray, errors_[0].data() + kMargin, width_, out, masks_.data());
    rowNumber_ += count;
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
