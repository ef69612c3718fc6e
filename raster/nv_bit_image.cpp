/*
 * Transposes raster rows into the column order of FS q and appends the parts of that command. The
 * head goes first, then one record per image, whose size fields must describe the same column data
 * that BuildNvColumns returned.
 */
#include "raster/nv_bit_image.h"

#include "raster/byte_order.h"

#include <cstring>

long BuildNvColumns(const unsigned char* rows, int bytesPerRow, int rowCount, unsigned char* out,
                    size_t capacity) {
    if (bytesPerRow <= 0 || rowCount <= 0) return -1;
    const size_t groups = (static_cast<size_t>(rowCount) + 7) / 8;
    const size_t total = 8 * static_cast<size_t>(bytesPerRow) * groups;
    if (total > capacity) return -1;
    // Needed because the loops only OR bits in; white dots and the unused rows of the last group
    // stay 0 from here.
    memset(out, 0, total);
    for (int r = 0; r < rowCount; ++r) {
        const unsigned char* row = rows + static_cast<size_t>(r) * bytesPerRow;
        const size_t group = static_cast<size_t>(r) / 8;
        const unsigned char rowBit = static_cast<unsigned char>(0x80 >> (r % 8));
        for (int c = 0; c < bytesPerRow; ++c) {
            if (row[c] == 0) continue;
            // With 12 rows there are 2 groups per dot column. Row 9, byte 1, bit 3 is dot column
            // 11, so it sets 0x40 in out[11 * 2 + 1], byte 23.
            for (int b = 0; b < 8; ++b)
                if (row[c] & (0x80 >> b))
                    out[(8 * static_cast<size_t>(c) + b) * groups + group] |= rowBit;
        }
    }
    return static_cast<long>(total);
}

void AppendNvDefinitionHead(std::vector<unsigned char>& out, int imageCount) {
    // Only the low byte of the count is kept, so callers must stay within kNvMaxImages; 256 would
    // be sent as 0.
    out.insert(out.end(), {0x1C, 0x71, LowByte(imageCount)});
}

void AppendNvImageRecord(std::vector<unsigned char>& out, int widthBytes, int heightUnits,
                         const unsigned char* columns, size_t columnBytes) {
    AppendLittleEndian16(out, widthBytes);
    AppendLittleEndian16(out, heightUnits);
    out.insert(out.end(), columns, columns + columnBytes);
}
