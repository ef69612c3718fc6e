// Data rules shared by the linear barcodes and the rotated barcode lines: digits are the
// bytes 30 to 39 and nothing else (bytes above 7F included).
#ifndef ORVEL_SDK_BARCODE_DATA_H
#define ORVEL_SDK_BARCODE_DATA_H

#include <algorithm>
#include <cstddef>
#include <vector>

inline bool IsDigit(unsigned char byte) {
    return byte >= 0x30 && byte <= 0x39;
}

inline bool AllDigits(const unsigned char* data, size_t count) {
    return std::all_of(data, data + count, IsDigit);
}

// The fixed-length symbologies: at least `count` bytes, the first `count` of them digits
// (the first a '0' when asked). What follows them is not examined.
inline bool HasLeadingDigits(const unsigned char* data, size_t length, size_t count,
                             bool leadingZero) {
    if (length < count || !AllDigits(data, count)) return false;
    return !leadingZero || data[0] == '0';
}

inline void AppendBytes(std::vector<unsigned char>& out, const unsigned char* data, size_t count) {
    out.insert(out.end(), data, data + count);
}

// One byte per pair of digits from the start, with the pair's value 0-99; an odd last digit
// is left to the caller.
inline void AppendDigitPairs(std::vector<unsigned char>& out, const unsigned char* digits,
                             size_t length) {
    for (size_t i = 0; i + 1 < length; i += 2)
        out.push_back(static_cast<unsigned char>((digits[i] - '0') * 10 + (digits[i + 1] - '0')));
}

#endif
