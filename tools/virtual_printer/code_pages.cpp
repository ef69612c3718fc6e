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
