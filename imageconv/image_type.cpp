// The file-type probe: the first four bytes and the last two or four.
#include "conversion_settings.h"
#include "fileio/regular_file.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int kJpeg = 0, kPng = 1, kBmp = 2, kUnknown = 3;

bool TailIs(FILE* f, const unsigned char* expected, long length) {
    unsigned char tail[4];
    if (fseek(f, -length, SEEK_END) != 0) return false;
    if (fread(tail, 1, static_cast<size_t>(length), f) != static_cast<size_t>(length)) return false;
    return memcmp(tail, expected, static_cast<size_t>(length)) == 0;
}

int ProbeOpenFile(FILE* f) {
    unsigned char head[4];
    if (fread(head, 1, 4, f) != 4) return kUnknown;
    static const unsigned char jpegStart[] = {0xFF, 0xD8, 0xFF};
    static const unsigned char jpegEnd[] = {0xFF, 0xD9};
    static const unsigned char jpegEndDqt[] = {0xFF, 0xDB};
    static const unsigned char pngStart[] = {0x89, 'P', 'N', 'G'};
    static const unsigned char pngEnd[] = {0xAE, 0x42, 0x60, 0x82};
    if (memcmp(head, jpegStart, 3) == 0) {
        if (TailIs(f, jpegEnd, 2) || TailIs(f, jpegEndDqt, 2)) return kJpeg;
        return kUnknown; // FF D8 cannot start a PNG or a BMP
    }
    if (memcmp(head, pngStart, 4) == 0) return TailIs(f, pngEnd, 4) ? kPng : kUnknown;
    if (head[0] == 'B' && head[1] == 'M') return kBmp;
    return kUnknown;
}

} // namespace

int ImageType(const char* path) {
    if (path == nullptr) return kUnknown;
    RegularFile f(path); // a FIFO or a device would block or never end
    return f.get() != nullptr ? ProbeOpenFile(f.get()) : kUnknown;
}
