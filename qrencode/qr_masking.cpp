// The eight data masks and the penalty score that chooses among them. The score reads the
// module colours packed as bits, one line of the symbol per three words, so that the eight
// rounds of the mask search stay cheap even for version 40.
#include "qrencode/qr_encode.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr bool MaskCondition(int mask, int x, int y) {
    switch (mask) {
    case 0:
        return (y + x) % 2 == 0;
    case 1:
        return y % 2 == 0;
    case 2:
        return x % 3 == 0;
    case 3:
        return (y + x) % 3 == 0;
    case 4:
        return (y / 2 + x / 3) % 2 == 0;
    case 5:
        return (y * x) % 2 + (y * x) % 3 == 0;
    case 6:
        return ((y * x) % 2 + (y * x) % 3) % 2 == 0;
    default:
        return ((y * x) % 3 + (y + x) % 2) % 2 == 0;
    }
}

// Every condition repeats after 6 columns (x enters as x mod 2, x mod 3 or x / 3 mod 2, and
// y * x mod 6 depends on x mod 6), so one column of conditions per mask and x mod 6 serves all.
struct MaskColumns {
    unsigned char condition[8][6][kQrMaxModuleSize];
};

constexpr MaskColumns MakeMaskColumns() {
    MaskColumns table{};
    for (int mask = 0; mask < 8; ++mask)
        for (int x = 0; x < 6; ++x)
            for (int y = 0; y < kQrMaxModuleSize; ++y)
                table.condition[mask][x][y] = MaskCondition(mask, x, y) ? 1 : 0;
    return table;
}

constexpr MaskColumns kMaskColumns = MakeMaskColumns();

constexpr int kBlockPenalty = 3;
constexpr int kFinderPenalty = 40;

// Bits set in a word; inline everywhere (without a popcount instruction in the target the
// builtin becomes a library call, which the penalty count would make thousands of times).
inline int Popcount(uint64_t v) {
#if defined(__POPCNT__) || defined(__aarch64__)
    return __builtin_popcountll(v);
#else
    v = v - ((v >> 1) & 0x5555555555555555ULL);
    v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int>((v * 0x0101010101010101ULL) >> 56);
#endif
}

// A module line as bits in W words (the fewest that hold the symbol): bit p is module p,
// 1 = dark; bits from the symbol size on are 0, so modules outside the symbol read as light.
template <int W>
struct Line {
    uint64_t w[W];
};

template <int W>
inline Line<W> Load(const uint64_t* bits) {
    Line<W> line;
    for (int i = 0; i < W; ++i)
        line.w[i] = bits[i];
    return line;
}

// Bit p of the result is module p + k of the line (k = 1 ... 63).
template <int W>
inline Line<W> Ahead(const Line<W>& in, int k) {
    Line<W> out;
    for (int i = 0; i < W; ++i)
        out.w[i] = (in.w[i] >> k) | (i + 1 < W ? in.w[i + 1] << (64 - k) : 0);
    return out;
}

// Bit p of the result is module p - k of the line (k = 1 ... 63).
template <int W>
inline Line<W> Behind(const Line<W>& in, int k) {
    Line<W> out;
    for (int i = 0; i < W; ++i)
        out.w[i] = (in.w[i] << k) | (i > 0 ? in.w[i - 1] >> (64 - k) : 0);
    return out;
}

// Bits 0 ... count - 1 set.
template <int W>
Line<W> FirstBits(int count) {
    Line<W> line;
    for (int i = 0; i < W; ++i) {
        const int inWord = count - 64 * i;
        line.w[i] = inWord >= 64 ? ~0ULL : inWord <= 0 ? 0 : (1ULL << inWord) - 1;
    }
    return line;
}

// Runs of five or more equal modules (a run of L adds L - 2) and finder-like dark, light,
// dark x3, light, dark patterns framed by light modules with four light modules (or the
// symbol edge) on at least one side, all positions of one row or column at once. A run of L
// has L - 4 windows of five equal modules and one start, so it adds windows + 2 x starts.
template <int W>
int LinePenalty(const Line<W>& line, const Line<W>& windowStarts) {
    const Line<W> a1 = Ahead(line, 1);
    Line<W> change; // bit p: module p differs from module p + 1
    for (int i = 0; i < W; ++i)
        change.w[i] = line.w[i] ^ a1.w[i];
    const Line<W> change1 = Ahead(change, 1), change2 = Ahead(change, 2),
                  change3 = Ahead(change, 3), changeBefore = Behind(change, 1);

    int windows = 0, runStarts = 0;
    uint64_t anyFinder = 0;
    Line<W> pattern;
    for (int i = 0; i < W; ++i) {
        const uint64_t uniform =
            ~(change.w[i] | change1.w[i] | change2.w[i] | change3.w[i]) & windowStarts.w[i];
        const uint64_t startsRun = changeBefore.w[i] | (i == 0 ? 1ULL : 0ULL);
        windows += Popcount(uniform);
        runStarts += Popcount(uniform & startsRun);
        // dark, light, dark: the changes at p and p + 1 with module p dark
        pattern.w[i] = line.w[i] & change.w[i] & change1.w[i];
        anyFinder |= pattern.w[i];
    }
    int penalty = windows + 2 * runStarts;
    if (anyFinder == 0) return penalty;

    const Line<W> a2 = Ahead(line, 2), a3 = Ahead(line, 3), a4 = Ahead(line, 4),
                  a5 = Ahead(line, 5), a6 = Ahead(line, 6), a7 = Ahead(line, 7),
                  a8 = Ahead(line, 8), a9 = Ahead(line, 9), a10 = Ahead(line, 10);
    const Line<W> b1 = Behind(line, 1), b2 = Behind(line, 2), b3 = Behind(line, 3),
                  b4 = Behind(line, 4);
    for (int i = 0; i < W; ++i) {
        const uint64_t finder = pattern.w[i] & ~a1.w[i] & a2.w[i] & a3.w[i] & a4.w[i] & ~a5.w[i] &
                                a6.w[i] & ~b1.w[i] & ~a7.w[i];
        if (finder == 0) continue;
        const uint64_t lightBefore = ~(b2.w[i] | b3.w[i] | b4.w[i]);
        const uint64_t lightAfter = ~(a8.w[i] | a9.w[i] | a10.w[i]);
        penalty += kFinderPenalty * Popcount(finder & (lightBefore | lightAfter));
    }
    return penalty;
}

// 2 x 2 squares of one colour between two neighbouring columns, at rows 0 ... size - 2.
template <int W>
int BlockCount(const Line<W>& left, const Line<W>& right, const Line<W>& squareStarts) {
    Line<W> differ;
    for (int i = 0; i < W; ++i)
        differ.w[i] = left.w[i] ^ right.w[i];
    const Line<W> differNext = Ahead(differ, 1), leftNext = Ahead(left, 1);
    int count = 0;
    for (int i = 0; i < W; ++i)
        count += Popcount(~(differ.w[i] | differNext.w[i] | (left.w[i] ^ leftNext.w[i])) &
                          squareStarts.w[i]);
    return count;
}

// Everything but the balance, over the packed columns and rows.
template <int W>
int PatternPenalty(const uint64_t (*columns)[kQrLineWords], const uint64_t (*rows)[kQrLineWords],
                   int size) {
    const Line<W> windowStarts = FirstBits<W>(size - 4); // five modules from p fit: p < S - 4
    const Line<W> squareStarts = FirstBits<W>(size - 1);
    int penalty = 0;
    int blocks = 0;
    Line<W> left = Load<W>(columns[0]);
    for (int i = 0; i < size; ++i) {
        penalty += LinePenalty(Load<W>(rows[i]), windowStarts);
        penalty += LinePenalty(left, windowStarts);
        if (i + 1 < size) {
            const Line<W> right = Load<W>(columns[i + 1]);
            blocks += BlockCount(left, right, squareStarts);
            left = right;
        }
    }
    return penalty + blocks * kBlockPenalty;
}

// Transposes a 64 x 64 bit block in place: bit j of a[i] becomes bit i of a[j].
void Transpose64(uint64_t* a) {
    uint64_t m = 0x00000000FFFFFFFFULL;
    for (int j = 32; j != 0; j >>= 1, m ^= m << j) {
        for (int k = 0; k < 64; k = ((k | j) + 1) & ~j) {
            const uint64_t t = ((a[k] >> j) ^ a[k | j]) & m;
            a[k] ^= t << j;
            a[k | j] ^= t;
        }
    }
}

// Eight module bytes to eight bits, byte i to bit i, dark when (byte AND 0x11) != 0.
inline uint64_t PackEight(const unsigned char* modules, int count) {
    uint64_t v = 0;
    std::memcpy(&v, modules, count);
    v &= 0x0101010101010101ULL * (kQrModuleMasked | kQrModuleFunctionDark);
    v = (v | (v >> 4)) & 0x0101010101010101ULL;
    return (v * 0x0102040810204080ULL) >> 56;
}

} // namespace

void CQR_Encode::SetMaskingPattern(int nPatternNo) {
    const int mask = (nPatternNo >= 0 && nPatternNo < 8) ? nPatternNo : 7;
    const int size = m_iSymbolSize;
    for (int x = 0; x < size; ++x) {
        unsigned char* column = m_byMatrix[x];
        const unsigned char* condition = kMaskColumns.condition[mask][x % 6];
        for (int y = 0; y < size; ++y) {
            const unsigned char module = column[y];
            const unsigned char masked = static_cast<unsigned char>(
                (module & ~kQrModuleMasked) | (((module >> 1) ^ condition[y]) & 1));
            column[y] = (module & kQrModuleFunction) ? module : masked;
        }
    }
}

// Dark is (module AND 0x11) != 0: a masked data module or a dark function module. Columns are
// packed from the matrix, rows by transposing the columns in 64 x 64 blocks.
void CQR_Encode::PackModuleColours() {
    const int size = m_iSymbolSize;
    for (int x = 0; x < size; ++x) {
        uint64_t* bits = m_qwColumnBits[x];
        bits[0] = bits[1] = bits[2] = 0;
        for (int y = 0; y < size; y += 8) {
            const int count = size - y < 8 ? size - y : 8;
            bits[y >> 6] |= PackEight(&m_byMatrix[x][y], count) << (y & 63);
        }
    }
    uint64_t block[64];
    for (int bx = 0; bx * 64 < size; ++bx)
        for (int by = 0; by * 64 < size; ++by) {
            for (int i = 0; i < 64; ++i) {
                const int x = bx * 64 + i;
                block[i] = x < size ? m_qwColumnBits[x][by] : 0;
            }
            Transpose64(block);
            for (int j = 0; j < 64 && by * 64 + j < size; ++j)
                m_qwRowBits[by * 64 + j][bx] = block[j];
        }
    for (int y = 0; y < size; ++y)
        for (int w = (size + 63) / 64; w < kQrLineWords; ++w)
            m_qwRowBits[y][w] = 0;
}

int CQR_Encode::CountPenalty() {
    ++m_iPenaltyCount;
    const int size = m_iSymbolSize;
    PackModuleColours();

    int penalty;
    if (size <= 64)
        penalty = PatternPenalty<1>(m_qwColumnBits, m_qwRowBits, size);
    else if (size <= 128)
        penalty = PatternPenalty<2>(m_qwColumnBits, m_qwRowBits, size);
    else
        penalty = PatternPenalty<3>(m_qwColumnBits, m_qwRowBits, size);

    int dark = 0;
    for (int x = 0; x < size; ++x)
        for (int w = 0; w < kQrLineWords; ++w)
            dark += Popcount(m_qwColumnBits[x][w]);
    const int light = size * size - dark;
    const int ratio = 100 * light / (size * size);
    return penalty + std::abs(50 - ratio) / 5 * 10;
}
