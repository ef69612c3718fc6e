// UTF-8 text to the printer's own character bytes: the single-byte code tables ESC t selects,
// and GB18030 two-byte codes in FS & mode. The tables are read from iconv once, at first use.
// Internal: applications call PrintStringUtf8 (orvelprintsdk.h).
#ifndef ORVEL_SDK_UTF8_ENCODING_H
#define ORVEL_SDK_UTF8_ENCODING_H

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <vector>

enum class TwoByteMode : signed char { kUnknown, kOff, kOn };

constexpr int kUnknownCodePage = -1;

// What the printer makes of text bytes: the ESC t code table (0-255), the ESC R international
// set (0-10) and FS & two-byte mode; kUnknownCodePage / kUnknown where that is not known.
// Power-on: table 0, set 0; two-byte mode depends on the model.
struct CodePageState {
    int table = 0;
    int set = 0;
    TwoByteMode twoByte = TwoByteMode::kUnknown;
};

inline bool operator==(const CodePageState& a, const CodePageState& b) {
    return a.table == b.table && a.set == b.set && a.twoByte == b.twoByte;
}

inline CodePageState UnknownCodePages() {
    return {kUnknownCodePage, kUnknownCodePage, TwoByteMode::kUnknown};
}

struct EncodedText {
    std::vector<unsigned char> bytes;
    bool replaced = false; // at least one "?" stands for something else
    CodePageState after;   // the printer's state once the bytes are printed
};

// Encodes length bytes of UTF-8 (a NUL among them is a control character) for a printer in
// state printer, and ends with the commands that bring back every known part of restore (a
// two-byte mode restore does not know is left off when the text turned it on).
//   - LF, CR and HT pass; every other control character (C0, DEL, C1) becomes "?", so text
//     cannot start a command. Invalid or truncated UTF-8 gives one "?" per maximal invalid
//     subsequence (surrogates, overlong forms and bytes F5-FF included); so does a character
//     no table holds.
//   - The replaceable ASCII bytes (23 24 40 5B-5E 60 7B-7E) go out in set 0 (ESC R 0 first
//     when another set is on); other ASCII in any set and mode.
//   - Every other character: the current table, then restore's table, then the order of
//     Utf8CodeTables(), switching with ESC t n only when the current table lacks it (FS .
//     first unless two-byte mode is off).
//   - A character in no table with a GB18030 two-byte code (the Chinese ideographs, CJK
//     punctuation, kana, Bopomofo, full-width forms, symbols such as arrows and circled
//     numbers) goes two-byte, FS & first unless the mode is on. Private-use characters and
//     four-byte GB18030 codes are never sent.
// The output is at most three bytes per input byte, plus 11; nothing but std::bad_alloc is
// thrown.
EncodedText EncodeUtf8Text(const char* text, size_t length, const CodePageState& printer,
                           const CodePageState& restore);

// The ESC t tables the encoder may choose, in the order it tries them; a table iconv cannot
// build on this machine is left out.
const std::vector<int>& Utf8CodeTables();

// Builds the tables now (the first encoding would otherwise); cheap once done, thread-safe.
void PrepareUtf8Tables();

// The SDK's record, guarded by the API mutex: the choice last made with SetCodepage and
// SetReadZKmode (what PrintStringUtf8 restores), and what the printer is believed to be in.
// After a failed write the printer's state is unknown, so the next text sets what it needs.
extern CodePageState m_CodePageChosen;
extern CodePageState m_CodePagePrinter;

// Sends a command that chooses code pages in one write under the API mutex, as SendCommand
// does, and records it: choose is applied to the caller's choice, and to the printer's state
// when the write succeeded (else that becomes unknown). 0 sent, 1 failed.
int SendCodePageCommand(std::initializer_list<unsigned char> bytes,
                        const std::function<void(CodePageState&)>& choose);

#endif
