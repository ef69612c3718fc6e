#include "floyd_steinberg.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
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

// Eight rows in the eight lanes of one vector.
void EightRows(const unsigned char* const* rows, int32_t* errors, int width,
               unsigned char* const* outs, unsigned char* masks) {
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

#if defined(__x86_64__) && defined(__GNUC__)
// Sixteen rows in the sixteen 16-bit lanes of an AVX2 vector, where the processor has them:
// the same steps, twice the pixels for each instruction; the dots gathered a byte of lanes at a
// time (rows 0-7, rows 8-15).
#define ORVEL_WIDE_LANES 1
using Wide = int16_t __attribute__((vector_size(32)));
constexpr int kWide = 16;
constexpr int kWideLastStart = kLag * (kWide - 1);

struct WideGroup {
    Wide ahead, open, next, previous;
};

__attribute__((target("avx2"))) inline Wide WideStep(WideGroup& g, Wide gray, Wide incoming) {
    const Wide value = (gray << 4) + incoming + g.ahead;
    const Wide white = (kMiddle - 1 - value) >> 15;
    const Wide error = value - (white & kWhite);
    const Wide plus8 = error + 8;
    const Wide share7 = ((error << 3) - error + 8) >> 4;
    const Wide share3 = ((error << 1) + plus8) >> 4;
    const Wide share5 = ((error << 2) + plus8) >> 4;
    g.previous = g.open + share3;
    g.open = g.next + share5;
    g.next = error - share7 - share3 - share5;
    g.ahead = share7;
    return white;
}

__attribute__((target("avx2"))) inline Wide WideShiftedUp(Wide lanes, int32_t first) {
    const Wide into = {static_cast<int16_t>(first)};
    return __builtin_shufflevector(lanes, into, 16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
                                   14);
}

// The white lanes as two bytes: rows 0-7, rows 8-15.
__attribute__((target("avx2"))) inline void WideBits(Wide white, unsigned char* low,
                                                     unsigned char* high) {
    const __m256i bytes =
        _mm256_packs_epi16(reinterpret_cast<__m256i>(white), _mm256_setzero_si256());
    const unsigned bits = static_cast<unsigned>(_mm256_movemask_epi8(bytes));
    *low = static_cast<unsigned char>(bits);
    *high = static_cast<unsigned char>(bits >> 16);
}

// Gray values of the sixteen rows for steps i ... i + 15 (row r at pixel i + j - 2r, all inside
// the rows): sixteen bytes of each row, turned from a row in each vector to a row in each lane.
__attribute__((target("avx2"))) inline void WideGraysOfSixteen(const unsigned char* const* row,
                                                               int i, Wide gray[16]) {
    __m128i a[16], b[16], c[16], d[16];
    for (int r = 0; r < 16; ++r)
        a[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row[r] + i - kLag * r));
    for (int p = 0; p < 8; ++p) { // rows 2p, 2p + 1: columns 0-7, then 8-15
        b[p] = _mm_unpacklo_epi8(a[2 * p], a[2 * p + 1]);
        b[p + 8] = _mm_unpackhi_epi8(a[2 * p], a[2 * p + 1]);
    }
    for (int h = 0; h < 2; ++h) // c[4q + j]: columns 4q ... 4q + 3 of rows 4j ... 4j + 3
        for (int j = 0; j < 4; ++j) {
            c[8 * h + j] = _mm_unpacklo_epi16(b[8 * h + 2 * j], b[8 * h + 2 * j + 1]);
            c[8 * h + 4 + j] = _mm_unpackhi_epi16(b[8 * h + 2 * j], b[8 * h + 2 * j + 1]);
        }
    for (int q = 0; q < 4; ++q) { // columns 4q, 4q + 1 and 4q + 2, 4q + 3 of rows 0-7, 8-15
        d[4 * q] = _mm_unpacklo_epi32(c[4 * q], c[4 * q + 1]);
        d[4 * q + 1] = _mm_unpackhi_epi32(c[4 * q], c[4 * q + 1]);
        d[4 * q + 2] = _mm_unpacklo_epi32(c[4 * q + 2], c[4 * q + 3]);
        d[4 * q + 3] = _mm_unpackhi_epi32(c[4 * q + 2], c[4 * q + 3]);
    }
    for (int q = 0; q < 4; ++q)
        for (int m = 0; m < 2; ++m) {
            const __m128i first = _mm_unpacklo_epi64(d[4 * q + m], d[4 * q + 2 + m]);
            const __m128i second = _mm_unpackhi_epi64(d[4 * q + m], d[4 * q + 2 + m]);
            gray[4 * q + 2 * m] = reinterpret_cast<Wide>(_mm256_cvtepu8_epi16(first));
            gray[4 * q + 2 * m + 1] = reinterpret_cast<Wide>(_mm256_cvtepu8_epi16(second));
        }
}

// The state of sixteen rows being dithered: their rows, the shared error row, the dots.
struct SixteenRowsPass {
    const unsigned char* row[kWide];
    int32_t* errors;
    int width;
    unsigned char* low;  // the dots of rows 0-7, a byte for each step
    unsigned char* high; // of rows 8-15
    WideGroup g;
};

__attribute__((target("avx2"))) inline void WideStepAt(SixteenRowsPass& p, int i, Wide gray) {
    const Wide incoming = WideShiftedUp(p.g.previous, i < p.width ? p.errors[i] : 0);
    if (i >= kWideLastStart && i < p.width) {
        WideBits(WideStep(p.g, gray, incoming), p.low + i, p.high + i);
    } else {
        // A row before its first pixel keeps no error; one past its last leaves below its last
        // entry (the open one) instead of a new one.
        Wide started = {}, ending = {};
        for (int k = 0; k < kWide; ++k) {
            started[k] = i - kLag * k >= 0 ? -1 : 0;
            ending[k] = i - kLag * k == p.width ? -1 : 0;
        }
        const Wide open = p.g.open;
        WideBits(WideStep(p.g, gray, incoming), p.low + i, p.high + i);
        p.g.ahead &= started, p.g.open &= started, p.g.next &= started;
        p.g.previous = (p.g.previous & started & ~ending) | (open & ending);
    }
    if (i - kWideLastStart - 1 >= -1) p.errors[i - kWideLastStart - 1] = p.g.previous[kWide - 1];
}

// One step's gray values, one lane at a time (the edges, where some rows are outside).
__attribute__((target("avx2"))) inline void WideStepOfLanes(SixteenRowsPass& p, int i) {
    Wide gray = {};
    for (int k = 0; k < kWide; ++k) {
        const int x = i - kLag * k;
        if (x >= 0 && x < p.width) gray[k] = p.row[k][x];
    }
    WideStepAt(p, i, gray);
}

__attribute__((target("avx2"))) void SixteenRows(const unsigned char* const* rows, int32_t* errors,
                                                 int width, unsigned char* const* outs,
                                                 unsigned char* scratch) {
    SixteenRowsPass p;
    for (int r = 0; r < kWide; ++r)
        p.row[r] = rows[r];
    p.errors = errors;
    p.width = width;
    p.low = scratch;
    p.high = scratch + width + 40;
    p.g = WideGroup{};
    const int steps = width + kWideLastStart + 1; // the last row's step past its last pixel
    int i = 0;
    for (; i < kWideLastStart && i < steps; ++i)
        WideStepOfLanes(p, i);
    for (; i + 16 <= width; i += 16) {
        Wide gray[16];
        WideGraysOfSixteen(p.row, i, gray);
        for (int j = 0; j < 16; ++j)
            WideStepAt(p, i + j, gray[j]);
    }
    for (; i < steps; ++i)
        WideStepOfLanes(p, i);
    for (int r = 0; r < kWide; ++r)
        PackRow(r < kLanes ? p.low : p.high, r, 0, width, outs[r]);
}
#endif

} // namespace

int FloydSteinbergGroupRows() {
#if defined(ORVEL_WIDE_LANES)
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide) return kWide;
#endif
    return kDiffusionRows;
}

size_t FloydSteinbergScratchBytes(int width) {
    const size_t w = static_cast<size_t>(width);
    return 2 * (w + 40);
}

void FloydSteinbergRowGroup(int count, const unsigned char* const* rows, int32_t* errors, int width,
                            unsigned char* const* outs, unsigned char* scratch) {
#if defined(ORVEL_WIDE_LANES)
    if (count == kWide && FloydSteinbergGroupRows() == kWide) {
        SixteenRows(rows, errors, width, outs, scratch);
        return;
    }
#endif
    EightRows(rows, errors, width, outs, scratch);
}
