#include "code_pages.h"

#include <iconv.h>

#include <map>
#include <mutex>
#include <string>

namespace {

// ESC t numbers and the iconv names of the tables they select.
const char* IconvNameOfTable(int table) {
    switch (table) {
    case 0:
        return "CP437";
    case 2:
        return "CP850";
    case 3:
        return "CP860";
    case 4:
        return "CP863";
    case 5:
        return "CP865";
    case 16:
        return "CP1252";
    case 17:
        return "CP866";
    case 18:
        return "CP852";
    case 19:
        return "CP858";
    default:
        return nullptr;
    }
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

} // namespace

uint32_t DecodeCodeTableByte(int table, uint8_t byte) {
    if (byte < 0x80) return byte;
    static std::mutex mutex;
    static std::map<int, uint32_t> cache;
    std::lock_guard<std::mutex> lock(mutex);
    const int key = table << 8 | byte;
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    const char* name = IconvNameOfTable(table);
    const uint32_t codepoint = name ? Convert(name, &byte, 1) : '?';
    cache[key] = codepoint;
    return codepoint;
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
