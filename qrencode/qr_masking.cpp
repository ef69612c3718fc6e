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
    unsigned char condition[8][6][MAX_MODULESIZE];
};

constexpr MaskColumns MakeMaskColumns() {
    MaskColumns table{};
    for (int mask = 0; mask < 8; ++mask)
        for (int x = 0; x < 6; ++x)
            for (int y = 0; y < MAX_MODULESIZE; ++y)
                table.condition[mask][x][y] = MaskCondition(mask, x, y) ? 1 : 0;
    return table;
}

constexpr MaskColumns kMaskColumns = MakeMaskColumns();

constexpr int kRunBase = 5;
constexpr int kBlockPenalty = 3;
constexpr int kFinderPenalty = 40;

inline bool BitAt(const uint64_t* line, int index) {
    return (line[index >> 6] >> (index & 63)) & 1;
}

// The first index from pos on whose colour differs from the colour at pos, or size.
int NextChange(const uint64_t* line, int pos, int size) {
    int word = pos >> 6;
    const uint64_t flip = BitAt(line, pos) ? ~0ULL : 0ULL;
    uint64_t changed = (line[word] ^ flip) & (~0ULL << (pos & 63));
    while (changed == 0) {
        if (++word == QR_LINE_WORDS) return size;
        changed = line[word] ^ flip;
    }
    int index = word * 64 + __builtin_ctzll(changed);
    return index < size ? index : size;
}

// Runs of five or more and finder-like 1:1:3:1:1 patterns with four light modules (or the
// symbol edge) on one side, in one row or column.
int LinePenalty(const uint64_t* line, int size) {
    int start[MAX_MODULESIZE];
    int length[MAX_MODULESIZE];
    int runs = 0;
    for (int pos = 0; pos < size;) {
        int next = NextChange(line, pos, size);
        start[runs] = pos;
        length[runs] = next - pos;
        ++runs;
        pos = next;
    }
    int penalty = 0;
    for (int k = 0; k < runs; ++k) {
        if (length[k] >= kRunBase) penalty += length[k] - 2;
        if (k + 4 < runs && length[k] == 1 && length[k + 1] == 1 && length[k + 2] == 3 &&
            length[k + 3] == 1 && length[k + 4] == 1 && BitAt(line, start[k])) {
            bool lightBefore = k == 0 || length[k - 1] >= 4 || start[k - 1] == 0;
            bool lightAfter =
                k + 5 == runs || length[k + 5] >= 4 || start[k + 5] + length[k + 5] == size;
            if (lightBefore || lightAfter) penalty += kFinderPenalty;
        }
    }
    return penalty;
}

// The line shifted down by one module: bit i holds the colour of module i + 1.
inline void ShiftDownOne(const uint64_t* in, uint64_t* out) {
    for (int w = 0; w < QR_LINE_WORDS; ++w)
        out[w] = (in[w] >> 1) | (w + 1 < QR_LINE_WORDS ? in[w + 1] << 63 : 0);
}

// 2 x 2 squares of one colour between two neighbouring columns.
int BlockCount(const uint64_t* left, const uint64_t* right, int size) {
    uint64_t differ[QR_LINE_WORDS], differNext[QR_LINE_WORDS], leftNext[QR_LINE_WORDS];
    for (int w = 0; w < QR_LINE_WORDS; ++w)
        differ[w] = left[w] ^ right[w];
    ShiftDownOne(differ, differNext);
    ShiftDownOne(left, leftNext);
    int count = 0;
    for (int w = 0; w < QR_LINE_WORDS; ++w) {
        uint64_t same = ~(differ[w] | differNext[w] | (left[w] ^ leftNext[w]));
        int first = w * 64;
        int valid = size - 1 - first; // squares start at rows 0 ... size - 2
        if (valid <= 0) break;
        if (valid < 64) same &= (1ULL << valid) - 1;
        count += __builtin_popcountll(same);
    }
    return count;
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
                (module & ~QR_MODULE_MASKED) | (((module >> 1) ^ condition[y]) & 1));
            column[y] = (module & QR_MODULE_FUNCTION) ? module : masked;
        }
    }
}

// Dark is (module AND 0x11) != 0: a masked data module or a dark function module.
void CQR_Encode::PackModuleColours() {
    const int size = m_iSymbolSize;
    std::memset(m_qwRowBits, 0, sizeof(m_qwRowBits));
    for (int x = 0; x < size; ++x) {
        const unsigned char* column = m_byMatrix[x];
        uint64_t* bits = m_qwColumnBits[x];
        bits[0] = bits[1] = bits[2] = 0;
        const int rowWord = x >> 6;
        const int rowBit = x & 63;
        for (int y = 0; y < size; ++y) {
            const uint64_t dark =
                (column[y] & (QR_MODULE_MASKED | QR_MODULE_FUNCTION_DARK)) ? 1 : 0;
            bits[y >> 6] |= dark << (y & 63);
            m_qwRowBits[y][rowWord] |= dark << rowBit;
        }
    }
}

int CQR_Encode::CountPenalty() {
    ++m_iPenaltyCount;
    const int size = m_iSymbolSize;
    PackModuleColours();

    int penalty = 0;
    for (int i = 0; i < size; ++i) {
        penalty += LinePenalty(m_qwColumnBits[i], size);
        penalty += LinePenalty(m_qwRowBits[i], size);
    }

    int blocks = 0;
    for (int x = 0; x + 1 < size; ++x)
        blocks += BlockCount(m_qwColumnBits[x], m_qwColumnBits[x + 1], size);
    penalty += blocks * kBlockPenalty;

    int dark = 0;
    for (int x = 0; x < size; ++x)
        for (int w = 0; w < QR_LINE_WORDS; ++w)
            dark += __builtin_popcountll(m_qwColumnBits[x][w]);
    const int light = size * size - dark;
    const int ratio = 100 * light / (size * size);
    penalty += std::abs(50 - ratio) / 5 * 10;
    return penalty;
}
