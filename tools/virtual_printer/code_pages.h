// Character bytes to Unicode: the single-byte code tables chosen by ESC t, and GB18030 for the
// two-byte character mode. Decoding goes through iconv.
#ifndef ORVEL_TOOLS_CODE_PAGES_H
#define ORVEL_TOOLS_CODE_PAGES_H

#include <cstddef>
#include <cstdint>

// The code point of a byte 80-FF in code table n (ESC t n); '?' where the table is unknown.
uint32_t DecodeCodeTableByte(int table, uint8_t byte);

// The character that international set n (ESC R n) puts in place of one of the twelve
// replaceable ASCII bytes (23 24 40 5B 5C 5D 5E 60 7B 7C 7D 7E); other bytes and sets keep
// the code point they have.
uint32_t ApplyCharacterSet(int set, uint8_t byte, uint32_t codepoint);

// How many bytes of a GB18030 character start at bytes (1, 2 or 4); 0 when more bytes are
// needed to tell. The code point goes to *codepoint ('?' when the bytes are not GB18030).
size_t DecodeGb18030(const uint8_t* bytes, size_t available, uint32_t* codepoint);

#endif
