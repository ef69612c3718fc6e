// Tiny BMP files built byte by byte, header field readers and a heap record, for the BMP image
// record and resize tests.
#ifndef ORVEL_TESTS_IMAGECONV_BMP_RECORD_FIXTURE_H
#define ORVEL_TESTS_IMAGECONV_BMP_RECORD_FIXTURE_H

#include "escpos_bytes.h"
#include "monobmp.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

// Offsets of header fields in a BMP file.
enum BmpField : size_t {
    kBfSize = 2,
    kBfOffBits = 10,
    kBiWidth = 18,
    kBiHeight = 22,
    kBiBitCount = 28,
    kBiSizeImage = 34,
    kBiXPelsPerMeter = 38,
    kBiClrUsed = 46,
};

inline void AppendU16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void AppendU32(Bytes& out, uint32_t v) {
    AppendU16(out, v & 0xFFFF);
    AppendU16(out, v >> 16);
}

inline uint16_t FieldU16(const Bytes& file, size_t offset) {
    return static_cast<uint16_t>(file.at(offset) | file.at(offset + 1) << 8);
}

inline uint32_t FieldU32(const Bytes& file, size_t offset) {
    return FieldU16(file, offset) | static_cast<uint32_t>(FieldU16(file, offset + 2)) << 16;
}

inline void SetFieldU32(Bytes& file, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        file.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

struct BmpLayout {
    int depth;
    int32_t width;
    int32_t height;
    Bytes table; // colour table entries, 4 bytes each
    Bytes rows;  // the pixel rows exactly as stored
};

// A BMP whose table and rows follow the 54 header bytes; bfOffBits and the sizes match, and
// biClrUsed and biXPelsPerMeter hold values that a writer must keep or set.
inline Bytes BmpFile(const BmpLayout& layout) {
    uint32_t offBits = 54 + static_cast<uint32_t>(layout.table.size());
    Bytes out = {'B', 'M'};
    AppendU32(out, offBits + static_cast<uint32_t>(layout.rows.size()));
    AppendU32(out, 0);
    AppendU32(out, offBits);
    AppendU32(out, 40);
    AppendU32(out, static_cast<uint32_t>(layout.width));
    AppendU32(out, static_cast<uint32_t>(layout.height));
    AppendU16(out, 1);
    AppendU16(out, static_cast<uint32_t>(layout.depth));
    AppendU32(out, 0);
    AppendU32(out, static_cast<uint32_t>(layout.rows.size()));
    AppendU32(out, 2835);
    AppendU32(out, 2835);
    AppendU32(out, static_cast<uint32_t>(layout.table.size() / 4));
    AppendU32(out, 0);
    out.insert(out.end(), layout.table.begin(), layout.table.end());
    out.insert(out.end(), layout.rows.begin(), layout.rows.end());
    return out;
}

using Picture = std::vector<std::vector<uint32_t>>; // 0xRRGGBB, rows in file order

// The rows of a 24-bit picture, each padded to 4 bytes with `fill`.
inline Bytes Rows24(const Picture& picture, uint8_t fill) {
    Bytes out;
    for (const auto& row : picture) {
        size_t start = out.size();
        for (uint32_t rgb : row) {
            out.push_back(static_cast<uint8_t>(rgb));
            out.push_back(static_cast<uint8_t>(rgb >> 8));
            out.push_back(static_cast<uint8_t>(rgb >> 16));
        }
        while ((out.size() - start) % 4 != 0)
            out.push_back(fill);
    }
    return out;
}

inline Bytes Bmp24(const Picture& picture) {
    int32_t width = picture.empty() ? 0 : static_cast<int32_t>(picture[0].size());
    return BmpFile({24, width, static_cast<int32_t>(picture.size()), {}, Rows24(picture, 0)});
}

// A gray level as 0xRRGGBB.
inline uint32_t Gray(uint32_t v) {
    return v * 0x010101u;
}

// Pixel (row, column) of a record as 0xRRGGBB.
inline uint32_t PixelOf(const tagBITMAPINFO* rec, int row, int column) {
    const unsigned char* p = rec->pixels[row][column];
    return p[0] | p[1] << 8 | static_cast<uint32_t>(p[2]) << 16;
}

// A zeroed record on the heap that releases its header blocks and itself.
struct BmpRecordReleaser {
    void operator()(tagBITMAPINFO* rec) const {
        if (rec == nullptr) return;
        free(rec->fileHeader);
        free(rec->infoHeader);
        free(rec);
    }
};
using BmpRecordPtr = std::unique_ptr<tagBITMAPINFO, BmpRecordReleaser>;

inline BmpRecordPtr NewBmpRecord() {
    return BmpRecordPtr(static_cast<tagBITMAPINFO*>(calloc(1, sizeof(tagBITMAPINFO))));
}

#endif
