// UTF-8 as the text subcommand accepts it: shortest forms only, no surrogates, nothing above
// U+10FFFF.
#ifndef ORVEL_PRINT_UTF8_H
#define ORVEL_PRINT_UTF8_H

#include <cstddef>

constexpr size_t kAllValid = static_cast<size_t>(-1);

// Length of the well-formed sequence at text[0] (1 to 4), or 0 when none starts there
// (also when it is cut short by the end at size).
size_t Utf8SequenceLength(const unsigned char* text, size_t size);
// Offset of the first byte that starts no well-formed sequence, or kAllValid.
size_t FirstInvalidUtf8(const char* text, size_t size);

#endif
