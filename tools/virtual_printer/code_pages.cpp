#include "code_pages.h"

#include <iconv.h>

#include <memory>
#include <mutex>

namespace {

// How a table is drawn: from iconv (with an exact build from another table when iconv lacks
// it), from JIS X 0201, or not at all.
enum class Source { kIconv, kKatakana, kNone };

struct TableDefinition {
    int number; // ESC t n
    const char* name;
    Source source;
    const char* iconvName;
    // Where iconvName is missing: the table it differs from in one byte.
    const char* baseName;
    // The byte the printer's table has and iconv's lacks (filled only where iconv leaves it
    // empty), and its character.
    uint8_t patchedByte;
    uint32_t patchedCodepoint;
};

// The ESC t numbers of the common ESC/POS printers. The Hiragana, Kanji, PC853, Thai, TCVN-3,
// PC720, PC1098, PC1118 and PC1119 tables and the user-defined page have no iconv table here
// and none to build them from exactly, so they stay unknown.
const TableDefinition kTables[] = {
    {0, "PC437", Source::kIconv, "CP437", nullptr, 0, 0},
    {1, "Katakana", Source::kKatakana, nullptr, nullptr, 0, 0},
    {2, "PC850", Source::kIconv, "CP850", nullptr, 0, 0},
    {3, "PC860", Source::kIconv, "CP860", nullptr, 0, 0},
    {4, "PC863", Source::kIconv, "CP863", nullptr, 0, 0},
    {5, "PC865", Source::kIconv, "CP865", nullptr, 0, 0},
    {6, "Hiragana", Source::kNone, nullptr, nullptr, 0, 0},
    {7, "One-pass Kanji", Source::kNone, nullptr, nullptr, 0, 0},
    {8, "One-pass Kanji", Source::kNone, nullptr, nullptr, 0, 0},
    {11, "PC851", Source::kIconv, "CP851", nullptr, 0, 0},
    {12, "PC853", Source::kNone, nullptr, nullptr, 0, 0},
    {13, "PC857", Source::kIconv, "CP857", nullptr, 0xD5, 0x20AC}, // IBM's later CP857
    {14, "PC737", Source::kIconv, "CP737", nullptr, 0, 0},
    {15, "ISO8859-7", Source::kIconv, "ISO-8859-7", nullptr, 0, 0},
    {16, "WPC1252", Source::kIconv, "CP1252", nullptr, 0, 0},
    {17, "PC866", Source::kIconv, "CP866", nullptr, 0, 0},
    {18, "PC852", Source::kIconv, "CP852", nullptr, 0, 0},
    {19, "PC858", Source::kIconv, "CP858", "CP850", 0xD5, 0x20AC},
    {20, "Thai 42", Source::kNone, nullptr, nullptr, 0, 0},
    {21, "Thai 11", Source::kNone, nullptr, nullptr, 0, 0},
    {22, "Thai 13", Source::kNone, nullptr, nullptr, 0, 0},
    {23, "Thai 14", Source::kNone, nullptr, nullptr, 0, 0},
    {24, "Thai 16", Source::kNone, nullptr, nullptr, 0, 0},
    {25, "Thai 17", Source::kNone, nullptr, nullptr, 0, 0},
    {26, "Thai 18", Source::kNone, nullptr, nullptr, 0, 0},
    {30, "TCVN-3", Source::kNone, nullptr, nullptr, 0, 0},
    {31, "TCVN-3 capitals", Source::kNone, nullptr, nullptr, 0, 0},
    {32, "PC720", Source::kNone, nullptr, nullptr, 0, 0},
    {33, "WPC775", Source::kIconv, "CP775", nullptr, 0, 0},
    {34, "PC855", Source::kIconv, "CP855", nullptr, 0, 0},
    {35, "PC861", Source::kIconv, "CP861", nullptr, 0, 0},
    {36, "PC862", Source::kIconv, "CP862", nullptr, 0, 0},
    {37, "PC864", Source::kIconv, "CP864", nullptr, 0, 0},
    {38, "PC869", Source::kIconv, "CP869", nullptr, 0, 0},
    {39, "ISO8859-2", Source::kIconv, "ISO-8859-2", nullptr, 0, 0},
    {40, "ISO8859-15", Source::kIconv, "ISO-8859-15", nullptr, 0, 0},
    {41, "PC1098", Source::kNone, nullptr, nullptr, 0, 0},
    {42, "PC1118", Source::kNone, nullptr, nullptr, 0, 0},
    {43, "PC1119", Source::kNone, nullptr, nullptr, 0, 0},
    {44, "PC1125", Source::kIconv, "CP1125", nullptr, 0, 0},
    {45, "WPC1250", Source::kIconv, "CP1250", nullptr, 0, 0},
    {46, "WPC1251", Source::kIconv, "CP1251", nullptr, 0, 0},
    {47, "WPC1253", Source::kIconv, "CP1253", nullptr, 0, 0},
    {48, "WPC1254", Source::kIconv, "CP1254", nullptr, 0, 0},
    {49, "WPC1255", Source::kIconv, "CP1255", nullptr, 0, 0},
    {50, "WPC1256", Source::kIconv, "CP1256", nullptr, 0, 0},
    {51, "WPC1257", Source::kIconv, "CP1257", nullptr, 0, 0},
    {52, "WPC1258", Source::kIconv, "CP1258", nullptr, 0, 0},
    {53, "KZ-1048", Source::kIconv, "RK1048", nullptr, 0, 0},
    {255, "User-defined", Source::kNone, nullptr, nullptr, 0, 0},
};

const TableDefinition* FindDefinition(int table) {
    for (const TableDefinition& definition : kTables)
        if (definition.number == table) return &definition;
    return nullptr;
}

uint32_t Convert(const char* from, const uint8_t* bytes, size_t length) {
    iconv_t converter = iconv_open("UTF-32LE", from);
    if (converter == iconv_t(-1)) return '?';
    char in[4];
    for (size_t i = 0; i < length; ++i)
        in[i] = char(bytes[i]);
    unsigned char out[8] = {};
    char* inPointer = in;
    char* outPointer = reinterpret_cast<char*>(out);
    size_t inLeft = length, outLeft = sizeof out;
    const size_t done = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    iconv_close(converter);
    if (done == size_t(-1) || outLeft > sizeof out - 4) return '?';
    return uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 |
           uint32_t(out[3]) << 24;
}

// The upper half of a table: code points of bytes 80-FF, '?' for bytes with no character.
struct UpperHalf {
    bool known = false;
    uint32_t codepoints[128];
};

// One byte through an open converter. The state is flushed after it, since a converter may
// hold a base letter back waiting for a combining mark (CP1258 does); anything but exactly
// one character is no character.
uint32_t ConvertByte(iconv_t converter, uint8_t byte) {
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char in = char(byte);
    unsigned char out[16] = {};
    char* inPointer = &in;
    char* outPointer = reinterpret_cast<char*>(out);
    size_t inLeft = 1, outLeft = sizeof out;
    if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == size_t(-1)) return '?';
    if (iconv(converter, nullptr, nullptr, &outPointer, &outLeft) == size_t(-1)) return '?';
    if (sizeof out - outLeft != 4) return '?';
    return uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16 |
           uint32_t(out[3]) << 24;
}

bool DecodeWithIconv(const char* name, UpperHalf* half) {
    iconv_t converter = iconv_open("UTF-32LE", name);
    if (converter == iconv_t(-1)) return false;
    for (int i = 0; i < 128; ++i)
        half->codepoints[i] = ConvertByte(converter, uint8_t(0x80 + i));
    iconv_close(converter);
    return true;
}

UpperHalf DecodeUpperHalf(int table) {
    UpperHalf half;
    for (uint32_t& codepoint : half.codepoints)
        codepoint = '?';
    const TableDefinition* definition = FindDefinition(table);
    if (definition == nullptr) return half;
    switch (definition->source) {
    case Source::kIconv:
        half.known = DecodeWithIconv(definition->iconvName, &half) ||
                     (definition->baseName && DecodeWithIconv(definition->baseName, &half));
        if (half.known && definition->patchedByte != 0 &&
            half.codepoints[definition->patchedByte - 0x80] == '?')
            half.codepoints[definition->patchedByte - 0x80] = definition->patchedCodepoint;
        break;
    case Source::kKatakana:
        // JIS X 0201: A1-DF are the half-width katakana and their marks, in Unicode's order.
        // The printer's graphics at 80-A0 and E0-FF are in no standard table.
        for (int byte = 0xA1; byte <= 0xDF; ++byte)
            half.codepoints[byte - 0x80] = 0xFF61 + uint32_t(byte - 0xA1);
        half.known = true;
        break;
    case Source::kNone:
        break;
    }
    return half;
}

// Decoded tables by ESC t number, each built on first use.
const UpperHalf& Table(int table) {
    static std::mutex mutex;
    static std::unique_ptr<UpperHalf> tables[256];
    static const UpperHalf unknown = DecodeUpperHalf(-1);
    if (table < 0 || table > 255) return unknown;
    std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<UpperHalf>& slot = tables[table];
    if (!slot) slot.reset(new UpperHalf(DecodeUpperHalf(table)));
    return *slot;
}

} // namespace

uint32_t DecodeCodeTableByte(int table, uint8_t byte) {
    if (byte < 0x80) return byte;
    return Table(table).codepoints[byte - 0x80];
}

bool CodeTableKnown(int table) {
    return Table(table).known;
}

const char* CodeTableName(int table) {
    const TableDefinition* definition = FindDefinition(table);
    return definition ? definition->name : nullptr;
}

uint32_t ApplyCharacterSet(int set, uint8_t byte, uint32_t codepoint) {
    static const uint8_t kReplaceable[12] = {0x23, 0x24, 0x40, 0x5B, 0x5C, 0x5D,
                                             0x5E, 0x60, 0x7B, 0x7C, 0x7D, 0x7E};
    // ESC/POS international character sets 0-10: USA, France, Germany, UK, Denmark I, Sweden,
    // Italy, Spain I, Japan, Norway, Denmark II.
    static const char32_t kSets[11][13] = {
        U"#$@[\\]^`{|}~",
        U"#$\u00E0\u00B0\u00E7\u00A7^`\u00E9\u00F9\u00E8\u00A8",
        U"#$\u00A7\u00C4\u00D6\u00DC^`\u00E4\u00F6\u00FC\u00DF",
        U"\u00A3$@[\\]^`{|}~",
        U"#$@\u00C6\u00D8\u00C5^`\u00E6\u00F8\u00E5~",
        U"#\u00A4\u00C9\u00C4\u00D6\u00C5\u00DC\u00E9\u00E4\u00F6\u00E5\u00FC",
        U"#$@\u00B0\\\u00E9^\u00F9\u00E0\u00F2\u00E8\u00EC",
        U"\u20A7$@\u00A1\u00D1\u00BF^`\u00A8\u00F1}~",
        U"#$@[\u00A5]^`{|}~",
        U"#\u00A4\u00C9\u00C6\u00D8\u00C5\u00DC\u00E9\u00E6\u00F8\u00E5\u00FC",
        U"#$\u00C9\u00C6\u00D8\u00C5\u00DC\u00E9\u00E6\u00F8\u00E5\u00FC",
    };
    if (set < 0 || set > 10) return codepoint;
    for (int i = 0; i < 12; ++i)
        if (kReplaceable[i] == byte) return kSets[set][i];
    return codepoint;
}

size_t DecodeGb18030(const uint8_t* bytes, size_t available, uint32_t* codepoint) {
    if (available == 0) return 0;
    if (bytes[0] < 0x81 || bytes[0] == 0xFF) {
        *codepoint = bytes[0] < 0x80 ? bytes[0] : '?';
        return 1;
    }
    if (available < 2) return 0;
    size_t length = 2;
    if (bytes[1] >= 0x30 && bytes[1] <= 0x39) {
        if (available < 4) return 0;
        length = 4;
    }
    *codepoint = Convert("GB18030", bytes, length);
    return length;
}

void AppendUtf8(std::string* text, uint32_t c) {
    if (c < 0x80) {
        text->push_back(char(c));
    } else if (c < 0x800) {
        text->push_back(char(0xC0 | c >> 6));
        text->push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        text->push_back(char(0xE0 | c >> 12));
        text->push_back(char(0x80 | ((c >> 6) & 0x3F)));
        text->push_back(char(0x80 | (c & 0x3F)));
    } else {
        text->push_back(char(0xF0 | (c >> 18 & 0x07)));
        text->push_back(char(0x80 | ((c >> 12) & 0x3F)));
        text->push_back(char(0x80 | ((c >> 6) & 0x3F)));
        text->push_back(char(0x80 | (c & 0x3F)));
    }
}
