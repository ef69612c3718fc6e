// Text, numeric and byte compaction of the segments into data codewords.
#include "pdf417/pdf417.h"

#include <cstring>

namespace {

// The Mixed and Punctuation sub-mode characters in value order; the characters found in both
// sit at the same position in each.
const char MIXED_SET[] = "0123456789&\r\t,:#-.$/+%*=^";
const char PUNCTUATION_SET[] = ";<>@[\\]_`~!\r\t,:\n-.$/\"|*()?{}'";

// Sub-mode values.
constexpr int kPunctuationLatch = 25; // from mixed
constexpr int kLowerLatch = 27;       // from alpha and mixed; alpha shift from lower
constexpr int kMixedLatch = 28;       // from alpha and lower; alpha latch from mixed
constexpr int kPunctuationShift = 29; // from alpha, lower and mixed; alpha latch from punctuation

// Position of c in set, or -1; never matches the zero byte.
int Strchr(const char* set, unsigned char c) {
    // std::strchr also finds the terminating zero, so without this test byte 0 would come back as
    // mixed position 25, which is the value of a latch.
    if (c == 0) return -1;
    const char* found = std::strchr(set, c);
    return found == nullptr ? -1 : static_cast<int>(found - set);
}

// nextCodeword counts the slots in use, slot 0 included, so the sum is the data length after the
// write. Each compaction function asks once for its whole segment, before it writes the first
// slot.
bool Fits(const _pdf417class* cursor, int needed) {
    return cursor->nextCodeword + needed <= kMaxDataCodewords;
}

void Put(_pdf417class* cursor, int codeword) {
    cursor->paramBlock->codewordArray[cursor->nextCodeword++] = codeword;
}

// Appends sub-mode values to the scratch, bounded by its size.
struct TextValues {
    int32_t* values;
    int count = 0;
    bool overflow = false;
    void add(int value) {
        // Values past the end are dropped and flagged; textCompaction stops on the flag and
        // reports the input as too large.
        if (count >= kTextScratchValues) {
            overflow = true;
            return;
        }
        values[count++] = value;
    }
};

enum class SubMode { kAlpha, kLower, kMixed, kPunctuation };

// Tests the two bytes after the current one. An index at or past limit has no class bits, so near
// the end of the segment the answer is false and the caller shifts instead of latching.
bool NextTwoAre(const unsigned char* text, int limit, int index, int classBit) {
    return (getTextTypeAndValue(text, limit, index + 1) & classBit) &&
           (getTextTypeAndValue(text, limit, index + 2) & classBit);
}

int ModeClass(SubMode mode) {
    switch (mode) {
    case SubMode::kAlpha:
        return kClassAlpha;
    case SubMode::kLower:
        return kClassLower;
    case SubMode::kMixed:
        return kClassMixed;
    case SubMode::kPunctuation:
        return kClassPunctuation;
    }
    return 0;
}

} // namespace

int getTextTypeAndValue(const unsigned char* text, int limit, int index) {
    if (index >= limit) return 0;
    const unsigned char c = text[index];
    if (c >= 'A' && c <= 'Z') return kClassAlpha | (c - 'A');
    if (c >= 'a' && c <= 'z') return kClassLower | (c - 'a');
    // A space has value 26 in three sub-modes and needs no switch in them; only from punctuation
    // must the mode change first.
    if (c == ' ') return kClassAlpha | kClassLower | kClassMixed | 26;
    const int mixed = Strchr(MIXED_SET, c);
    const int punctuation = Strchr(PUNCTUATION_SET, c);
    if (mixed >= 0 && mixed == punctuation) return kClassMixed | kClassPunctuation | mixed;
    if (mixed >= 0) return kClassMixed | mixed;
    if (punctuation >= 0) return kClassPunctuation | punctuation;
    return kClassByte | c;
}

// Works in two passes: the bytes become sub-mode values in the scratch, then each pair of values
// becomes one codeword. Every text segment starts in alpha. "Ab1" gives 0, then 27 1 (lower latch,
// b), then 28 1 (mixed latch, 1), and a closing 29 makes the count even: codewords 27, 58, 59.
void textCompaction(_pdf417class* cursor, int first, int length) {
    const unsigned char* text = cursor->paramBlock->inputText + first;
    TextValues out{p_Pdf417Buff.phase.compaction.textScratch};
    SubMode mode = SubMode::kAlpha;
    int byteShifts = 0;
    for (int i = 0; i < length && !out.overflow;) {
        const int type = getTextTypeAndValue(text, length, i);
        const int value = type & 0xFF;
        if (type & ModeClass(mode)) {
            out.add(value);
        } else if (type & kClassByte) {
            // The byte shift is a codeword of its own, so 913 and its byte must form one pair. An
            // odd count is filled up with 29 first, and since 29 is a latch to alpha in
            // punctuation, the mode has to follow.
            if (out.count % 2 == 1) {
                out.add(kPunctuationShift);
                if (mode == SubMode::kPunctuation) mode = SubMode::kAlpha;
            }
            out.add(kShiftByte);
            out.add(value);
            // This pair becomes two codewords where other pairs become one; adding 2 here makes
            // the halved sum below come out right.
            byteShifts += 2;
        } else if (mode == SubMode::kPunctuation) {
            out.add(kPunctuationShift);
            mode = SubMode::kAlpha;
            continue; // the same byte again, now in alpha
        } else if (mode == SubMode::kAlpha || mode == SubMode::kLower) {
            if (mode == SubMode::kAlpha && (type & kClassLower)) {
                out.add(kLowerLatch);
                out.add(value);
                mode = SubMode::kLower;
            } else if (mode == SubMode::kLower && (type & kClassAlpha)) {
                // Three capitals in a row pay for the two-value latch through mixed; for fewer,
                // each capital gets its own one-value shift and the mode stays lower. Spaces count
                // as capitals here.
                if (NextTwoAre(text, length, i, kClassAlpha)) {
                    out.add(kMixedLatch);
                    out.add(kMixedLatch);
                    mode = SubMode::kAlpha;
                } else {
                    out.add(kLowerLatch); // alpha shift
                }
                out.add(value);
            } else if (type & kClassMixed) {
                // Characters in both sets, such as ',', also take this branch, because mixed is
                // tested before punctuation.
                out.add(kMixedLatch);
                out.add(value);
                mode = SubMode::kMixed;
            } else if (NextTwoAre(text, length, i, kClassPunctuation)) {
                // Punctuation has no direct latch from alpha or lower, so the way leads through
                // mixed. A shorter run uses the shift, which holds for one value and leaves the
                // mode alone.
                out.add(kMixedLatch);
                out.add(kPunctuationLatch);
                out.add(value);
                mode = SubMode::kPunctuation;
            } else {
                out.add(kPunctuationShift);
                out.add(value);
            }
        } else { // mixed
            if (type & kClassLower) {
                out.add(kLowerLatch);
                out.add(value);
                mode = SubMode::kLower;
            } else if (type & kClassAlpha) {
                out.add(kMixedLatch);
                out.add(value);
                mode = SubMode::kAlpha;
            } else if (NextTwoAre(text, length, i, kClassPunctuation)) {
                out.add(kPunctuationLatch);
                out.add(value);
                mode = SubMode::kPunctuation;
            } else {
                out.add(kPunctuationShift);
                out.add(value);
            }
        }
        ++i;
    }
    if (out.count % 2 == 1) out.add(kPunctuationShift);
    // A full scratch means more than 1024 codewords: too large in any case.
    if (out.overflow || !Fits(cursor, (out.count + byteShifts) / 2)) {
        cursor->paramBlock->errorCode = kPdf417InputTooLarge;
        return;
    }
    for (int i = 0; i + 1 < out.count; i += 2) {
        const int high = out.values[i];
        const int low = out.values[i + 1];
        // No sub-mode value or byte reaches 913, so the first value alone identifies a byte shift.
        // Other pairs give at most 30 * 29 + 29 = 899, below the latch codewords.
        if (high == kShiftByte) {
            Put(cursor, kShiftByte);
            Put(cursor, low);
        } else {
            Put(cursor, 30 * high + low);
        }
    }
}

namespace {

// Base-900 codewords of a group of up to 44 digits with a leading 1 in front.
void basicNumberCompaction(_pdf417class* cursor, const unsigned char* digits, int count) {
    // Writes straight into codewordArray without a bounds check; numberCompaction has already
    // reserved the room with the same count / 3 + 1. A full group of 44 digits takes 15 slots.
    const int slots = count / 3 + 1;
    int32_t* out = cursor->paramBlock->codewordArray + cursor->nextCodeword;
    for (int s = 0; s < slots; ++s)
        out[s] = 0;
    // The leading 1 preserves leading zeros: "012" is coded as 1012 and "12" as 112. For "123" the
    // number is 1123 = 1 * 900 + 223, so the codewords are 1 and 223.
    out[slots - 1] = 1;
    for (int d = 0; d < count; ++d) {
        for (int s = 0; s < slots; ++s)
            out[s] *= 10;
        out[slots - 1] += digits[d] - '0';
        // Carries run from the last slot to the first, which leaves every slot after the first
        // below 900 before the next multiplication by 10.
        for (int s = slots - 1; s > 0; --s) {
            out[s - 1] += out[s] / 900;
            out[s] %= 900;
        }
    }
    cursor->nextCodeword += slots;
}

// Base-900 value of six bytes as a 48-bit number: five codewords.
void byteCompaction6(_pdf417class* cursor, const unsigned char* bytes) {
    // Five slots suffice because 256^6 is less than 900^5. Bytes 0 0 0 0 4 0 are the number 1024,
    // giving 0 0 0 1 124.
    int32_t* out = cursor->paramBlock->codewordArray + cursor->nextCodeword;
    for (int s = 0; s < 5; ++s)
        out[s] = 0;
    for (int b = 0; b < 6; ++b) {
        for (int s = 0; s < 5; ++s)
            out[s] <<= 8;
        out[4] += bytes[b];
        for (int s = 4; s > 0; --s) {
            out[s - 1] += out[s] / 900;
            out[s] %= 900;
        }
    }
    cursor->nextCodeword += 5;
}

} // namespace

void numberCompaction(_pdf417class* cursor, int first, int length) {
    const int rest = length % 44;
    // 50 digits need 15 for the first 44 and 6 / 3 + 1 = 3 for the rest, 18 in all.
    const int needed = 15 * (length / 44) + (rest > 0 ? rest / 3 + 1 : 0);
    if (!Fits(cursor, needed)) {
        cursor->paramBlock->errorCode = kPdf417InputTooLarge;
        return;
    }
    const unsigned char* digits = cursor->paramBlock->inputText + first;
    for (int done = 0; done < length; done += 44)
        basicNumberCompaction(cursor, digits + done, length - done < 44 ? length - done : 44);
}

void byteCompaction(_pdf417class* cursor, int first, int length) {
    if (!Fits(cursor, 5 * (length / 6) + length % 6)) {
        cursor->paramBlock->errorCode = kPdf417InputTooLarge;
        return;
    }
    const unsigned char* bytes = cursor->paramBlock->inputText + first;
    int done = 0;
    for (; done + 6 <= length; done += 6)
        byteCompaction6(cursor, bytes + done);
    // The one to five bytes left over go out unpacked, one codeword each, as the size check
    // counted them.
    for (; done < length; ++done)
        Put(cursor, bytes[done]);
}

void assemble(_pdf417class* cursor, _arrayList* list) {
    if (list->count == 0) return;
    cursor->nextCodeword = 1;
    for (int i = 0; i < list->count; ++i) {
        const _listElement* element = listGet(list, i);
        const int length = getElementLength(element);
        switch (element->kind) {
        case 'T':
            // A symbol begins in text compaction, so a leading text segment needs no latch.
            if (i > 0) Put(cursor, kLatchText);
            textCompaction(cursor, element->firstByte, length);
            break;
        case 'N':
            // Latches are written without Fits. The previous segment ended at 926 or below, so a
            // latch still lands inside the 928 slots, and the segment behind it then fails its own
            // check if no room is left.
            Put(cursor, kLatchNumeric);
            numberCompaction(cursor, element->firstByte, length);
            break;
        default:
            // The latch tells a reader whether single bytes follow the groups of six: 924 means
            // the length is a multiple of six, 901 covers the rest.
            Put(cursor, length % 6 == 0 ? kLatchByteSix : kLatchByte);
            byteCompaction(cursor, element->firstByte, length);
            break;
        }
        if (cursor->paramBlock->errorCode != kPdf417Ok) return;
    }
}
