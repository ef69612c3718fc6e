// Character bytes to Unicode: the single-byte code tables chosen by ESC t, and GB18030 for the
// two-byte character mode. Decoding goes through iconv.
//
// Each table is decoded whole (all 128 upper bytes) the first time it is used and kept, so a
// receipt costs no iconv call per character. A table is known only when it can be drawn from
// its real definition: iconv's table of that code page, a table built exactly from one (PC858
// is PC850 with the euro sign at D5 where iconv lacks it; PC857 has the euro sign at D5 as IBM's
// later CP857 does, a byte iconv's CP857 leaves empty) or, for katakana, JIS X 0201. Every
// other table number is unknown and decodes each upper byte to '?' - never a near table.
//
// For the interpreter: when ESC t n selects a table, call CodeTableKnown(n) once; if false,
// list it once as not understood, naming it with CodeTableName(n) when that is not null
// ("code table 20 (Thai 42) unknown"), and keep printing (its upper bytes come out as '?').
#ifndef ORVEL_TOOLS_CODE_PAGES_H
#define ORVEL_TOOLS_CODE_PAGES_H

#include <cstddef>
#include <cstdint>
#include <string>

// The code point of a byte 80-FF in code table n (ESC t n); '?' where the table is unknown
// or the byte has no character in it. Bytes below 80 are returned as they are.
uint32_t DecodeCodeTableByte(int table, uint8_t byte);

// True when code table n can be drawn from its real table on this machine.
bool CodeTableKnown(int table);

// The printer's name of code table n ("PC437", "WPC1252", "Thai 42", ...), known or not;
// null for a number no printer of this family assigns.
const char* CodeTableName(int table);

// The character that international set n (ESC R n) puts in place of one of the twelve
// replaceable ASCII bytes (23 24 40 5B 5C 5D 5E 60 7B 7C 7D 7E); other bytes and sets keep
// the code point they have.
uint32_t ApplyCharacterSet(int set, uint8_t byte, uint32_t codepoint);

// How many bytes of a GB18030 character start at bytes (1, 2 or 4); 0 when more bytes are
// needed to tell. The code point goes to *codepoint ('?' when the bytes are not GB18030).
size_t DecodeGb18030(const uint8_t* bytes, size_t available, uint32_t* codepoint);

// Appends code point c to text as UTF-8 (one to four bytes).
void AppendUtf8(std::string* text, uint32_t c);

#endif
