#include "exif_orientation.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr unsigned char kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kShortType = 3;
constexpr size_t kEntryBytes = 12;

// Reads the TIFF block's numbers in its own byte order, refusing anything past its end.
struct Tiff {
    const unsigned char* data;
    size_t size;
    bool bigEndian;
    bool u16(size_t at, uint16_t* v) const {
        if (at > size || size - at < 2) return false;
        *v = bigEndian ? static_cast<uint16_t>(data[at] << 8 | data[at + 1])
                       : static_cast<uint16_t>(data[at] | data[at + 1] << 8);
        return true;
    }
    bool u32(size_t at, uint32_t* v) const {
        uint16_t a, b;
        if (!u16(at, &a) || !u16(at + 2, &b)) return false;
        *v = bigEndian ? (uint32_t{a} << 16 | b) : (uint32_t{b} << 16 | a);
        return true;
    }
};

} // namespace

int ExifOrientation(const unsigned char* data, size_t size) {
    if (data == nullptr || size < sizeof kExifHeader + 8 ||
        memcmp(data, kExifHeader, sizeof kExifHeader) != 0)
        return 1;
    Tiff tiff{data + sizeof kExifHeader, size - sizeof kExifHeader, false};
    if (tiff.data[0] == 'M' && tiff.data[1] == 'M')
        tiff.bigEndian = true;
    else if (tiff.data[0] != 'I' || tiff.data[1] != 'I')
        return 1;
    uint16_t magic, entries;
    uint32_t directory;
    if (!tiff.u16(2, &magic) || magic != 42 || !tiff.u32(4, &directory) ||
        !tiff.u16(directory, &entries))
        return 1;
    for (size_t i = 0; i < entries; ++i) {
        const size_t at = static_cast<size_t>(directory) + 2 + i * kEntryBytes;
        uint16_t tag, type, value;
        uint32_t count;
        if (!tiff.u16(at, &tag) || !tiff.u16(at + 2, &type) || !tiff.u32(at + 4, &count) ||
            !tiff.u16(at + 8, &value))
            return 1;
        if (tag != kOrientationTag) continue;
        return type == kShortType && count == 1 && value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}
