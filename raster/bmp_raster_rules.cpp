/*
 * Checks a 1-bit BMP header and converts the bottom-up pixel rows into top-down raster rows with
 * set bits for dark dots. The layout comes first, because the conversion trusts its dimensions and
 * does no bounds checks of its own. Between the two steps the caller must set darkFirst from the
 * palette. The in-memory variant runs the whole sequence.
 */
#include "raster/bmp_raster_rules.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Assembles the value byte by byte, so neither alignment nor the host's byte order matters.
int32_t ReadSigned32(const unsigned char* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) |
                                (static_cast<uint32_t>(p[3]) << 24));
}

// The bits of byte column c that lie inside an image of width dots.
unsigned char InsideMask(int column, int width) {
    // For a width of 12, column 0 gives 0xFF, column 1 has 4 dots left and gives 0xF0, and column
    // 2 gives 0x00.
    int dotsLeft = width - 8 * column;
    if (dotsLeft >= 8) return 0xFF;
    if (dotsLeft <= 0) return 0x00;
    return static_cast<unsigned char>(0xFF << (8 - dotsLeft));
}

} // namespace

bool ReadBmpRasterLayout(const unsigned char* header, unsigned long long fileSize,
                         BmpRasterLayout& layout) {
    if (header == nullptr || fileSize < kBmpHeaderSize) return false;
    if (header[0] != 'B' || header[1] != 'M') return false;
    const int32_t width = ReadSigned32(header + 18);
    const int32_t height = ReadSigned32(header + 22);
    const int depth = header[28] | (header[29] << 8);
    // A negative height, which marks a top-down BMP, is refused too, so the row reversal later
    // holds for every accepted file.
    if (depth != 1 || width <= 0 || height <= 0 || height > kBmpRasterMaxRows) return false;
    // Rounds up to whole 4-byte units: width 12 gives 43 >> 3 = 5, then 4; width 33 gives 8. The
    // 64-bit sum keeps a width near the int32_t maximum from overflowing.
    const long long stride = ((static_cast<long long>(width) + 31) >> 3) & ~3LL;
    if (stride > kBmpRasterMaxRowBytes) return false;
    if (fileSize < kBmpPixelDataOffset + static_cast<unsigned long long>(stride) * height)
        return false;
    layout.width = width;
    layout.height = height;
    layout.bytesPerRow = static_cast<int>(stride);
    layout.darkFirst = false; // set from the palette's first byte by the caller
    return true;
}

void BuildBmpRasterRows(const BmpRasterLayout& layout, const unsigned char* pixels,
                        unsigned char* rows) {
    const size_t stride = static_cast<size_t>(layout.bytesPerRow);
    std::vector<unsigned char> masks(stride);
    for (size_t c = 0; c < stride; ++c)
        masks[c] = InsideMask(static_cast<int>(c), layout.width);
    const unsigned char flip = layout.darkFirst ? 0xFF : 0x00;
    const uint64_t flipWord = layout.darkFirst ? ~uint64_t{0} : 0;
    // Bytes left of the right edge keep all their bits: a word at a time, the rest masked.
    const size_t inside =
        layout.width > 0 ? std::min(stride, static_cast<size_t>(layout.width) / 8) : 0;
    for (int r = 0; r < layout.height; ++r) {
        const unsigned char* in = pixels + static_cast<size_t>(layout.height - 1 - r) * stride;
        unsigned char* out = rows + static_cast<size_t>(r) * stride;
        size_t c = 0;
        for (; c + 8 <= inside; c += 8) {
            uint64_t word;
            // memcpy allows unaligned rows, and the word's byte order is irrelevant because all
            // bytes of flipWord are equal.
            std::memcpy(&word, in + c, 8);
            word ^= flipWord;
            std::memcpy(out + c, &word, 8);
        }
        // Masking comes after the flip; otherwise dark-first padding would turn from 0 into
        // printed dots.
        for (; c < stride; ++c)
            out[c] = static_cast<unsigned char>((in[c] ^ flip) & masks[c]);
    }
}

bool BmpFileToRasterRows(const unsigned char* file, size_t fileSize, BmpRasterLayout& layout,
                         std::vector<unsigned char>& rows) {
    if (file == nullptr || fileSize < kBmpHeaderSize) return false;
    if (!ReadBmpRasterLayout(file, fileSize, layout)) return false;
    layout.darkFirst = IsDarkFirstPalette(file[kBmpHeaderSize]); // within the 62 bytes checked
    rows.resize(static_cast<size_t>(layout.bytesPerRow) * layout.height);
    BuildBmpRasterRows(layout, file + kBmpPixelDataOffset, rows.data());
    return true;
}
