#include "floyd_steinberg.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Errors fit 16 bits: what a pixel passes on is at most its own error, which stays within
// +-2048 (1/16 of a gray level; the rounding of the shares adds a unit now and then), so the
// eight rows fill the eight 16-bit lanes of one vector.
using Lanes = int16_t __attribute__((vector_size(16)));
constexpr int kLanes = 8;
static_assert(sizeof(Lanes) == kLanes * sizeof(int16_t), "eight lanes");
static_assert(kLanes == kDiffusionRows, "a lane for each row");

constexpr int kLag = 2;                                 // pixels between a row and the next
constexpr int kLastStart = kLag * (kDiffusionRows - 1); // when the last row starts

// The lanes moved up by one (lane k takes lane k - 1), lane 0 taking `first`: what each row left
// below becomes the next row's incoming error.
inline Lanes ShiftedUp(Lanes lanes, int32_t first) {
#if defined(__SSE2__)
    const __m128i shifted = _mm_slli_si128(reinterpret_cast<__m128i>(lanes), 2);
    return reinterpret_cast<Lanes>(_mm_insert_epi16(shifted, first, 0));
#else
    Lanes out;
    out[0] = static_cast<int16_t>(first);
    for (int k = 1; k < kLanes; ++k)
        out[k] = lanes[k - 1];
    return out;
#endif
}

// One bit per lane, lane k in bit k.
inline unsigned LaneBits(Lanes white) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_packs_epi16(reinterpret_cast<__m128i>(white), _mm_setzero_si128());
    return static_cast<unsigned>(_mm_movemask_epi8(bytes));
#else
    unsigned bits = 0;
    for (int k = 0; k < kLanes; ++k)
        bits |= (white[k] & 1u) << k;
    return bits;
#endif
}

// Bits of row r for pixels from ... to - 1, taken from bit r % 4 of masks[g][x + 2r].
void PackRow(const unsigned char* masks, int r, int from, int to, unsigned char* out) {
    const int bit = r % kLanes;
    const unsigned char* m = masks + kLag * r;
    int x = from;
    for (; x < to && (x & 7) != 0; ++x)
        out[x >> 3] |= static_cast<unsigned char>(((m[x] >> bit) & 1) << (7 - (x & 7)));
    for (; x + 8 <= to; x += 8) {
        uint64_t bytes;
        memcpy(&bytes, m + x, sizeof bytes);
        // Bit `bit` of each of the eight bytes, the first byte's to bit 7 (little-endian load).
        const uint64_t flags = (bytes >> bit) & 0x0101010101010101ull;
        out[x >> 3] = static_cast<unsigned char>((flags * 0x8040201008040201ull) >> 56);
    }
    for (; x < to; ++x)
        out[x >> 3] |= static_cast<unsigned char>(((m[x] >> bit) & 1) << (7 - (x & 7)));
}

// The carried errors of the eight rows, one per lane, and one step of each.
struct LaneGroup {
    Lanes ahead, open, next;
    Lanes previous; // what each row left below at the last step: its entry x - 1

    // The rows' next pixels, of these gray values, with what the rows above left each;
    // returns the white lanes (-1). The arithmetic of FloydSteinbergCarry.
    Lanes step(Lanes gray, Lanes incoming) {
        const Lanes value = (gray << 4) + incoming + ahead;
        const Lanes white = (kMiddle - 1 - value) >> 15; // -1 white, 0 black
        const Lanes error = value - (white & kWhite);
        const Lanes plus8 = error + 8;
        const Lanes share7 = ((error << 3) - error + 8) >> 4;
        const Lanes share3 = ((error << 1) + plus8) >> 4;
        const Lanes share5 = ((error << 2) + plus8) >> 4;
        previous = open + share3; // entry x - 1 below each row, complete
        open = next + share5;
        next = error - share7 - share3 - share5;
        ahead = share7;
        return white;
    }
};

// Gray values of the rows at iteration i (row r at pixel i - 2r).
inline Lanes GrayLanes(const unsigned char* const* row, int i) {
    return Lanes{row[0][i],     row[1][i - 2],  row[2][i - 4],  row[3][i - 6],
                 row[4][i - 8], row[5][i - 10], row[6][i - 12], row[7][i - 14]};
}

#if defined(__SSE2__)
// Gray values of the rows at iterations i ... i + 7, each a vector of the eight rows (row r at
// pixel i + j - 2r): eight bytes of each row widened to 16 bits, then turned from a row in each
// vector to a row in each lane.
inline void GrayLanesOfEight(const unsigned char* const* row, int i, __m128i t[8]) {
    const __m128i zero = _mm_setzero_si128();
    __m128i a[8];
    for (int r = 0; r < 8; ++r)
        a[r] = _mm_unpacklo_epi8(
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row[r] + i - kLag * r)), zero);
    __m128i b[8], c[8];
    for (int p = 0; p < 4; ++p) {
        b[2 * p] = _mm_unpacklo_epi16(a[2 * p], a[2 * p + 1]);
        b[2 * p + 1] = _mm_unpackhi_epi16(a[2 * p], a[2 * p + 1]);
    }
    for (int q = 0; q < 2; ++q)
        for (int h = 0; h < 2; ++h) {
            c[4 * q + 2 * h] = _mm_unpacklo_epi32(b[4 * q + h], b[4 * q + h + 2]);
            c[4 * q + 2 * h + 1] = _mm_unpackhi_epi32(b[4 * q + h], b[4 * q + h + 2]);
        }
    for (int j = 0; j < 4; ++j) {
        const int from = j;
        t[2 * j] = _mm_unpacklo_epi64(c[from], c[from + 4]);
        t[2 * j + 1] = _mm_unpackhi_epi64(c[from], c[from + 4]);
    }
}
#endif

// A step at the picture's edges, where some rows have not started or have ended: a row before
// its first pixel keeps no error, and one past its last leaves below its last entry (the open
// one) instead of a new one.
Lanes EdgeStep(LaneGroup& g, const unsigned char* const* rows, int i, int width, Lanes incoming) {
    Lanes gray = {}, started = {}, ending = {};
    for (int k = 0; k < kLanes; ++k) {
        const int x = i - kLag * k;
        started[k] = x >= 0 ? -1 : 0;
        ending[k] = x == width ? -1 : 0;
        if (x >= 0 && x < width) gray[k] = rows[k][x];
    }
    const Lanes open = g.open;
    const Lanes white = g.step(gray, incoming);
    g.ahead &= started, g.open &= started, g.next &= started;
    g.previous = (g.previous & started & ~ending) | (open & ending);
    return white;
}

} // namespace

void FloydSteinbergRowGroup(const unsigned char* const rows[kDiffusionRows], int32_t* errors,
                            int width, unsigned char* const outs[kDiffusionRows],
                            unsigned char* masks) {
    // A copy the compiler can keep in registers: the byte stores below may alias the caller's.
    const unsigned char* row[kDiffusionRows];
    for (int r = 0; r < kDiffusionRows; ++r)
        row[r] = rows[r];
    LaneGroup g = {};
    const int end = width + kLastStart + 1; // the last row's step past its last pixel
    // Into the first row the entry the group before left; the last row's entries below go to
    // the shared row for the next group.
    int i = 0;
    for (; i < kLastStart && i < end; ++i) {
        masks[i] = static_cast<unsigned char>(
            LaneBits(EdgeStep(g, row, i, width, ShiftedUp(g.previous, i < width ? errors[i] : 0))));
        if (i - kLastStart - 1 >= -1) errors[i - kLastStart - 1] = g.previous[kLanes - 1];
    }
    const auto step = [&](int at, Lanes gray) {
        masks[at] =
            static_cast<unsigned char>(LaneBits(g.step(gray, ShiftedUp(g.previous, errors[at]))));
        errors[at - kLastStart - 1] = g.previous[kLanes - 1];
    };
#if defined(__SSE2__)
    for (; i + 8 <= width; i += 8) {
        __m128i gray[8];
        GrayLanesOfEight(row, i, gray);
        for (int j = 0; j < 8; ++j)
            step(i + j, reinterpret_cast<Lanes>(gray[j]));
    }
#endif
    for (; i < width; ++i)
        step(i, GrayLanes(row, i));
    for (; i < end; ++i) {
        masks[i] = static_cast<unsigned char>(
            LaneBits(EdgeStep(g, row, i, width, ShiftedUp(g.previous, i < width ? errors[i] : 0))));
        errors[i - kLastStart - 1] = g.previous[kLanes - 1];
    }
    for (int r = 0; r < kDiffusionRows; ++r)
        PackRow(masks, r, 0, width, outs[r]);
}
