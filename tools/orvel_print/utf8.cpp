/*
 * Checks UTF-8 by walking a buffer one sequence at a time: the first function measures and
 * validates a single sequence, and the second advances by that length until it gets 0 or reaches
 * the end.
 */
#include "utf8.h"

size_t Utf8SequenceLength(const unsigned char* text, size_t size) {
    if (size == 0) return 0;
    const unsigned char lead = text[0];
    if (lead < 0x80) return 1;
    size_t length = 0;
    // Only the second byte's range depends on the lead: E0 9F is refused, E0 A0 may go on.
    unsigned char low = 0x80, high = 0xBF; // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;  // shorter forms
        if (lead == 0xED) high = 0x9F; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F; // above U+10FFFF
    } else {
        return 0;
    }
    // The size test comes first, so text[1] is read only when the whole sequence is there.
    if (size < length || text[1] < low || text[1] > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (text[i] < 0x80 || text[i] > 0xBF) return 0;
    return length;
}

size_t FirstInvalidUtf8(const char* text, size_t size) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    for (size_t at = 0; at < size;) {
        const size_t length = Utf8SequenceLength(bytes + at, size - at);
        if (length == 0) return at;
        at += length;
    }
    return kAllValid;
}
