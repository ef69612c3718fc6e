// Segmentation of the input into mode segments and the bit stream they make.
#include "qrencode/qr_encode.h"
#include "qrencode/qr_tables.h"

#include <cstring>

namespace {

// The default branch serves Kanji, so a new mode would need its own case here or it would silently
// take the Kanji widths.
int IndicatorLength(unsigned char mode, int group) {
    switch (mode) {
    case kQrModeNumeral:
        return nIndicatorLenNumeral[group];
    case kQrModeAlphabet:
        return nIndicatorLenAlphabet[group];
    case kQrMode8Bit:
        return nIndicatorLen8Bit[group];
    default:
        return nIndicatorLenKanji[group];
    }
}

bool IsNumeralAlphabetPair(unsigned char a, unsigned char b) {
    return (a == kQrModeNumeral && b == kQrModeAlphabet) ||
           (a == kQrModeAlphabet && b == kQrModeNumeral);
}

} // namespace

bool CQR_Encode::IsNumeralData(unsigned char c) {
    return c >= '0' && c <= '9';
}

bool CQR_Encode::IsAlphabetData(unsigned char c) {
    if (IsNumeralData(c) || (c >= 'A' && c <= 'Z')) return true;
    return c == ' ' || c == '$' || c == '%' || c == '*' || c == '+' || c == '-' || c == '.' ||
           c == '/' || c == ':';
}

// Shift JIS double-byte ranges 0x8140-0x9FFC and 0xE040-0xEBBF.
bool CQR_Encode::IsKanjiData(unsigned char c1, unsigned char c2) {
    // Lead bytes 0xA1-0xDF stay out because Shift JIS uses them for single-byte half-width
    // katakana.
    if (!((c1 >= 0x81 && c1 <= 0x9F) || (c1 >= 0xE0 && c1 <= 0xEB)) || c2 < 0x40) return false;
    if (c1 == 0x9F && c2 > 0xFC) return false;
    if (c1 == 0xEB && c2 > 0xBF) return false;
    return true;
}

unsigned char CQR_Encode::AlphabetToBinaly(unsigned char c) {
    if (IsNumeralData(c)) return static_cast<unsigned char>(c - '0');
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c - 'A' + 10);
    switch (c) {
    case ' ':
        return 36;
    case '$':
        return 37;
    case '%':
        return 38;
    case '*':
        return 39;
    case '+':
        return 40;
    case '-':
        return 41;
    case '.':
        return 42;
    case '/':
        return 43;
    default:
        // Reached for ':' but also for any byte outside the set, so callers must pass only bytes
        // that IsAlphabetData accepts; alphanumeric segments are built from such bytes and digits
        // alone.
        return 44;
    }
}

unsigned short CQR_Encode::KanjiToBinaly(unsigned short wc) {
    // The two offsets close the gap between the ranges: 0x9FFC becomes 0x1EBC and then 30 * 192 +
    // 188 = 5948, while 0xE040 becomes 0x1F00 and then 5952. The top value 0xEBBF gives 42 * 192 +
    // 127 = 8191, the largest number 13 bits hold.
    unsigned short offset = (wc >= 0x8140 && wc <= 0x9FFC) ? 0x8140 : 0xC140;
    unsigned short w = static_cast<unsigned short>(wc - offset);
    return static_cast<unsigned short>((w >> 8) * 0xC0 + (w & 0xFF));
}

// Gives the full cost of a segment, header included, without writing it; it must agree with what
// WriteBitStream emits or the merge decisions go wrong. Eight digits in group 0 cost 4 + 10 + 20 +
// 7 = 41 bits.
int CQR_Encode::GetBitLength(unsigned char nMode, int ncData, int nVerGroup) {
    int bits = 4 + IndicatorLength(nMode, nVerGroup);
    switch (nMode) {
    case kQrModeNumeral: {
        static const int kTail[3] = {0, 4, 7};
        return bits + 10 * (ncData / 3) + kTail[ncData % 3];
    }
    case kQrModeAlphabet:
        return bits + 11 * (ncData / 2) + 6 * (ncData % 2);
    case kQrMode8Bit:
        return bits + 8 * ncData;
    default:
        // Segment lengths are counted in source bytes, so a Kanji character is two of them.
        return bits + 13 * (ncData / 2);
    }
}

// Writes the bits in pieces that fit the current byte, most significant first; the area is
// cleared beforehand, so only 1 bits change it.
int CQR_Encode::SetBitStream(int nIndex, unsigned short wData, int ncData) {
    // A position of -1 is passed straight through, so after one overflow the later writes do
    // nothing and the caller can test once at the end. Filling the area exactly is allowed.
    if (nIndex == -1 || nIndex + ncData > kQrMaxBitStream) return -1;
    int position = nIndex;
    int left = ncData;
    while (left > 0) {
        const int room = 8 - position % 8;
        const int take = left < room ? left : room;
        // Ten bits written at position 4 split in two: the top 4 fill the current byte, then the
        // remaining 6 go to the next byte, shifted left by 2.
        const int piece = (wData >> (left - take)) & ((1 << take) - 1);
        m_byDataWords[position / 8] |= static_cast<unsigned char>(piece << (room - take));
        position += take;
        left -= take;
    }
    return position;
}

// Input longer than any symbol holds would not fit the segmentation work area.
bool CQR_Encode::EncodeSourceData(const char* lpsSource, int ncLength, int nVerGroup) {
    if (lpsSource == nullptr || ncLength < 0 || ncLength > kQrMaxInputLength ||
        nVerGroup < kQrGroupSmall || nVerGroup > kQrGroupLarge) {
        m_iSegCount = 0;
        m_iBitCount = -1;
        return false;
    }
    // The steps hand the work segment arrays to each other, so their order matters: numeric and
    // alphanumeric runs are merged first, and only what remains is weighed against 8-bit. Empty
    // input passes through with no segments, a bit count of 0 and a true result.
    SegmentIntoRuns(lpsSource, ncLength);
    MergeNumeralAlphabetNeighbours(nVerGroup);
    AbsorbInto8Bit(nVerGroup);
    return WriteBitStream(lpsSource, nVerGroup);
}

// Drops the entry only. The caller must first add its length to a neighbour, because the lengths
// have to add up to the input length for WriteBitStream to find each segment's bytes.
void CQR_Encode::RemoveWorkSegment(int index) {
    int after = m_iWorkSegCount - index - 1;
    std::memmove(&m_byWorkSegMode[index], &m_byWorkSegMode[index + 1], after);
    std::memmove(&m_iWorkSegLen[index], &m_iWorkSegLen[index + 1], after * sizeof(int));
    --m_iWorkSegCount;
}

int CQR_Encode::WorkSegmentBits(int index, int nVerGroup) {
    return GetBitLength(m_byWorkSegMode[index], m_iWorkSegLen[index], nVerGroup);
}

// Step 1: runs of one character class each.
void CQR_Encode::SegmentIntoRuns(const char* lpsSource, int ncLength) {
    const unsigned char* data = reinterpret_cast<const unsigned char*>(lpsSource);
    m_iWorkSegCount = 0;
    int i = 0;
    while (i < ncLength) {
        unsigned char mode;
        int width = 1;
        // Both bytes of a pair are consumed together, so a second byte such as 0x41 is not
        // mistaken for the letter A. A lead byte at the very end has no partner and falls through
        // to 8-bit.
        if (i < ncLength - 1 && IsKanjiData(data[i], data[i + 1])) {
            mode = kQrModeKanji;
            width = 2;
        } else if (IsNumeralData(data[i])) {
            mode = kQrModeNumeral;
        } else if (IsAlphabetData(data[i])) {
            mode = kQrModeAlphabet;
        } else {
            mode = kQrMode8Bit;
        }
        if (m_iWorkSegCount == 0 || m_byWorkSegMode[m_iWorkSegCount - 1] != mode) {
            m_byWorkSegMode[m_iWorkSegCount] = mode;
            m_iWorkSegLen[m_iWorkSegCount] = 0;
            ++m_iWorkSegCount;
        }
        m_iWorkSegLen[m_iWorkSegCount - 1] += width;
        i += width;
    }
}

// Step 2: numeric and alphanumeric neighbours join when that saves bits, possibly by folding
// one of them into a neighbouring 8-bit segment instead.
void CQR_Encode::MergeNumeralAlphabetNeighbours(int nVerGroup) {
    int i = 0;
    while (i < m_iWorkSegCount - 1) {
        if (!IsNumeralAlphabetPair(m_byWorkSegMode[i], m_byWorkSegMode[i + 1])) {
            ++i;
            continue;
        }
        // The left segment may be of either mode, whatever the names suggest. In group 0, two
        // letters cost 24 bits and two digits 21, while four alphanumeric characters cost 35, so
        // they join. Two letters and 13 digits cost 24 + 58 = 82 against 96 joined, so they stay
        // apart.
        int bitsA = WorkSegmentBits(i, nVerGroup);
        int bitsN = WorkSegmentBits(i + 1, nVerGroup);
        int bitsM =
            GetBitLength(kQrModeAlphabet, m_iWorkSegLen[i] + m_iWorkSegLen[i + 1], nVerGroup);
        if (bitsM >= bitsA + bitsN) {
            ++i;
            continue;
        }
        int backward = 0; // cost of the backward fold, 0 = not possible
        if (i > 0 && m_byWorkSegMode[i - 1] == kQrMode8Bit) {
            backward =
                GetBitLength(kQrMode8Bit, m_iWorkSegLen[i - 1] + m_iWorkSegLen[i], nVerGroup) +
                WorkSegmentBits(i + 1, nVerGroup);
            // Both sides of this test cover the same three segments: the plain merge beside an
            // untouched 8-bit segment, against the 8-bit segment swallowing segment i. On a tie
            // the fold stays possible.
            if (bitsM + GetBitLength(kQrMode8Bit, m_iWorkSegLen[i - 1], nVerGroup) < backward)
                backward = 0;
        }
        int forward = 0; // cost of the forward fold, 0 = not possible
        if (i < m_iWorkSegCount - 2 && m_byWorkSegMode[i + 2] == kQrMode8Bit) {
            forward =
                WorkSegmentBits(i, nVerGroup) +
                GetBitLength(kQrMode8Bit, m_iWorkSegLen[i + 1] + m_iWorkSegLen[i + 2], nVerGroup);
            if (bitsM + GetBitLength(kQrMode8Bit, m_iWorkSegLen[i + 2], nVerGroup) < forward)
                forward = 0;
        }
        // When both folds are possible and cost the same, the forward one is taken.
        if (backward != 0 && (forward == 0 || backward < forward)) {
            m_iWorkSegLen[i - 1] += m_iWorkSegLen[i];
            // Index i now names the old right-hand segment, and since i is not advanced, the next
            // pass tests it against its new right neighbour.
            RemoveWorkSegment(i);
        } else if (forward != 0) {
            m_byWorkSegMode[i + 1] = kQrMode8Bit;
            m_iWorkSegLen[i + 1] += m_iWorkSegLen[i + 2];
            RemoveWorkSegment(i + 2);
        } else {
            // An alphanumeric segment after the numeric one joins too, since the merge would
            // otherwise leave two neighbours of the same mode, each paying for a header. It is
            // removed before segment i + 1 so that the lower indexes stay valid.
            if (i < m_iWorkSegCount - 2 && m_byWorkSegMode[i + 2] == kQrModeAlphabet) {
                m_iWorkSegLen[i + 1] += m_iWorkSegLen[i + 2];
                RemoveWorkSegment(i + 2);
            }
            m_byWorkSegMode[i] = kQrModeAlphabet;
            m_iWorkSegLen[i] += m_iWorkSegLen[i + 1];
            RemoveWorkSegment(i + 1);
            // The same on the left side: an earlier alphanumeric segment that was not worth
            // joining with the digits alone now has an alphanumeric neighbour.
            if (i > 0 && m_byWorkSegMode[i - 1] == kQrModeAlphabet) {
                m_iWorkSegLen[i - 1] += m_iWorkSegLen[i];
                RemoveWorkSegment(i);
            }
        }
    }
}

// Step 3: neighbours join into one 8-bit segment when that is strictly shorter, counting the
// headers saved when an 8-bit segment on either side joins as well.
void CQR_Encode::AbsorbInto8Bit(int nVerGroup) {
    const int header8Bit = nIndicatorLen8Bit[nVerGroup] + 4;
    int d = 0;
    while (d < m_iWorkSegCount - 1) {
        int bitsE = WorkSegmentBits(d, nVerGroup);
        int bitsF = WorkSegmentBits(d + 1, nVerGroup);
        int bitsG = GetBitLength(kQrMode8Bit, m_iWorkSegLen[d] + m_iWorkSegLen[d + 1], nVerGroup);
        // The 8-bit neighbour already pays for a header, 12 bits in group 0 and 20 in the others,
        // so the joined data needs none of its own. The neighbour's own data bits would stand on
        // both sides of the comparison and are left out.
        if (d > 0 && m_byWorkSegMode[d - 1] == kQrMode8Bit) bitsG -= header8Bit;
        if (d < m_iWorkSegCount - 2 && m_byWorkSegMode[d + 2] == kQrMode8Bit) bitsG -= header8Bit;
        // In group 0, two digits (21 bits) beside three 8-bit bytes (36 bits) cost 57, while five
        // bytes in one segment cost 52, so they join.
        if (bitsG >= bitsE + bitsF) {
            ++d;
            continue;
        }
        if (d > 0 && m_byWorkSegMode[d - 1] == kQrMode8Bit) {
            m_iWorkSegLen[d - 1] += m_iWorkSegLen[d];
            RemoveWorkSegment(d);
            // Stepping back makes d name the enlarged left segment, so d + 1 and d + 2 below mean
            // the same segments as before the removal.
            --d;
        }
        if (d < m_iWorkSegCount - 2 && m_byWorkSegMode[d + 2] == kQrMode8Bit) {
            m_iWorkSegLen[d + 1] += m_iWorkSegLen[d + 2];
            RemoveWorkSegment(d + 2);
        }
        m_byWorkSegMode[d] = kQrMode8Bit;
        m_iWorkSegLen[d] += m_iWorkSegLen[d + 1];
        RemoveWorkSegment(d + 1);
        // The grown segment may now be worth joining with the one before it, so that pair is
        // tested again. The loop still ends, because each join removes a segment.
        if (d > 0) --d;
    }
}

// Step 4: the final segment list and its bit stream. A list longer than the segment tables
// cannot fit any symbol (every segment costs more than 12 bits), so it counts as an overflow.
bool CQR_Encode::WriteBitStream(const char* lpsSource, int nVerGroup) {
    const unsigned char* data = reinterpret_cast<const unsigned char*>(lpsSource);
    // SetBitStream only ORs bits in, so anything left from an earlier encoding would corrupt the
    // new stream.
    std::memset(m_byDataWords, 0, sizeof(m_byDataWords));
    m_iBitCount = 0;
    if (m_iWorkSegCount > kQrMaxDataCodeWords) {
        m_iSegCount = 0;
        m_iBitCount = -1;
        return false;
    }
    m_iSegCount = m_iWorkSegCount;
    std::memcpy(m_bySegMode, m_byWorkSegMode, m_iSegCount);
    std::memcpy(m_iSegLen, m_iWorkSegLen, m_iSegCount * sizeof(int));

    int offset = 0;
    for (int s = 0; s < m_iSegCount && m_iBitCount != -1; ++s) {
        const unsigned char mode = m_bySegMode[s];
        const int length = m_iSegLen[s];
        const int indicator = IndicatorLength(mode, nVerGroup);
        const unsigned char* p = data + offset;
        switch (mode) {
        case kQrModeNumeral: {
            m_iBitCount = SetBitStream(m_iBitCount, 1, 4);
            m_iBitCount = SetBitStream(m_iBitCount, static_cast<unsigned short>(length), indicator);
            for (int i = 0; i < length; i += 3) {
                // The digits 12345 become 123 in 10 bits and 45 in 7 bits.
                int digits = length - i < 3 ? length - i : 3;
                unsigned short value = 0;
                for (int k = 0; k < digits; ++k)
                    value = static_cast<unsigned short>(value * 10 + (p[i + k] - '0'));
                static const int kBits[4] = {0, 4, 7, 10};
                m_iBitCount = SetBitStream(m_iBitCount, value, kBits[digits]);
            }
            break;
        }
        case kQrModeAlphabet: {
            m_iBitCount = SetBitStream(m_iBitCount, 2, 4);
            m_iBitCount = SetBitStream(m_iBitCount, static_cast<unsigned short>(length), indicator);
            for (int i = 0; i < length; i += 2) {
                if (i + 1 < length) {
                    // The largest pair is 44 * 45 + 44 = 2024, which fits in 11 bits.
                    unsigned short value = static_cast<unsigned short>(AlphabetToBinaly(p[i]) * 45 +
                                                                       AlphabetToBinaly(p[i + 1]));
                    m_iBitCount = SetBitStream(m_iBitCount, value, 11);
                } else {
                    m_iBitCount = SetBitStream(m_iBitCount, AlphabetToBinaly(p[i]), 6);
                }
            }
            break;
        }
        case kQrMode8Bit:
            m_iBitCount = SetBitStream(m_iBitCount, 4, 4);
            m_iBitCount = SetBitStream(m_iBitCount, static_cast<unsigned short>(length), indicator);
            for (int i = 0; i < length; ++i)
                m_iBitCount = SetBitStream(m_iBitCount, p[i], 8);
            break;
        default:
            m_iBitCount = SetBitStream(m_iBitCount, 8, 4);
            // The count field holds characters, not bytes, hence the halved length.
            m_iBitCount =
                SetBitStream(m_iBitCount, static_cast<unsigned short>(length / 2), indicator);
            for (int i = 0; i + 1 < length; i += 2) {
                unsigned short pair = static_cast<unsigned short>(p[i] * 256 + p[i + 1]);
                m_iBitCount = SetBitStream(m_iBitCount, KanjiToBinaly(pair), 13);
            }
            break;
        }
        // Lengths are source bytes in every mode, Kanji included, so this lands on the next
        // segment's first byte.
        offset += length;
    }
    return m_iBitCount != -1;
}
