// A BMP streamed to printed rows, read as the format defines it: the information header's own
// size, the colour table's length from biClrUsed, bit fields, rows at bfOffBits, either row
// order. A bottom-up file is read from its last row back, a chunk at a time, so the rows go on
// top first without the picture being held; a row longer than a chunk is read in pieces.
#include "bmp_format.h"
#include "conversion_settings.h"
#include "picture_gray.h"
#include "picture_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kCoreHeaderBytes = 12;     // OS/2 1.x: 16-bit sides, 3-byte table entries
constexpr uint32_t kLargestHeaderBytes = 124; // BITMAPV5HEADER
constexpr uint32_t kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;
constexpr size_t kChunkBytes = 1 << 20;

uint32_t Le32(const unsigned char* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t Le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// One channel's bits within a 16- or 32-bit pixel.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint64_t top = 0; // the largest value, 2^bits - 1
    bool set(uint32_t m) {
        mask = m;
        if (m == 0) return true; // absent
        shift = __builtin_ctz(m);
        top = m >> shift;
        return (top & (top + 1)) == 0; // contiguous
    }
    unsigned char of(uint32_t pixel, unsigned char absent) const {
        if (mask == 0) return absent;
        const uint64_t v = (pixel & mask) >> shift;
        return static_cast<unsigned char>((v * 510 + top) / (2 * top)); // v x 255 / top, rounded
    }
};

struct BmpLayout {
    int width = 0, height = 0; // height > 0; topDown for a negative biHeight
    bool topDown = false;
    int depth = 0;
    uint64_t rowBytes = 0;
    uint64_t pixelsAt = 0;
    Channel red, green, blue, alpha;
    unsigned char paletteGray[256] = {}; // entries past the table are black
};

bool ReadAt(int fd, void* into, size_t length, uint64_t at) {
    return pread(fd, into, length, static_cast<off_t>(at)) == static_cast<ssize_t>(length);
}

// The headers and colour table: OneBitDllPictureDone with the layout, or the cause.
int ReadLayout(int fd, uint64_t fileSize, const GrayMaker& maker, BmpLayout* l) {
    unsigned char head[14 + kLargestHeaderBytes + 16] = {};
    if (fileSize < 18 || !ReadAt(fd, head, 18, 0)) return OneBitDllPictureCutShort;
    const uint32_t offBits = Le32(head + 10), infoBytes = Le32(head + 14);
    if (infoBytes != kCoreHeaderBytes && (infoBytes < 40 || infoBytes > 4096))
        return OneBitDllPictureCorrupt;
    const uint32_t readBytes = std::min(infoBytes, kLargestHeaderBytes);
    if (fileSize < 14 + uint64_t{infoBytes} || !ReadAt(fd, head + 14, readBytes, 14))
        return OneBitDllPictureCutShort;
    const unsigned char* info = head + 14;
    int64_t width, height;
    uint32_t compression = kRgb, colours = 0;
    int entryBytes = 4;
    uint64_t tableAt = 14 + uint64_t{infoBytes};
    uint32_t masks[4] = {};
    if (infoBytes == kCoreHeaderBytes) {
        width = Le16(info + 4);
        height = Le16(info + 6);
        l->depth = Le16(info + 10);
        entryBytes = 3;
    } else {
        width = static_cast<int32_t>(Le32(info + 4));
        height = static_cast<int32_t>(Le32(info + 8));
        l->depth = Le16(info + 14);
        compression = Le32(info + 16);
        colours = Le32(info + 32);
        if (compression == kBitFields || compression == kAlphaBitFields) {
            const int count = compression == kBitFields ? 3 : 4;
            if (infoBytes == 40) { // the masks follow the header
                if (fileSize < tableAt + 4u * count ||
                    !ReadAt(fd, head + 14 + 40, 4u * count, tableAt))
                    return OneBitDllPictureCutShort;
                tableAt += 4u * count;
            }
            for (int i = 0; i < count; ++i)
                masks[i] = Le32(info + 40 + 4 * i);
        }
        if (infoBytes >= 56 && compression == kBitFields) masks[3] = Le32(info + 52);
    }
    const int d = l->depth;
    if (d != 1 && d != 2 && d != 4 && d != 8 && d != 16 && d != 24 && d != 32)
        return OneBitDllPictureUnsupported;
    const bool fields = compression == kBitFields || compression == kAlphaBitFields;
    if (compression != kRgb && !(fields && (d == 16 || d == 32)))
        return OneBitDllPictureUnsupported; // run-length, JPEG or PNG inside
    if (width <= 0 || height == 0) return OneBitDllPictureCorrupt;
    l->topDown = height < 0;
    height = height < 0 ? -height : height;
    if (!ImagePixelsAllowed(static_cast<uint64_t>(width), static_cast<uint64_t>(height)))
        return OneBitDllPictureTooLarge;
    l->width = static_cast<int>(width);
    l->height = static_cast<int>(height);
    if (!fields) {
        if (d == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
        if (d == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    }
    if (!l->red.set(masks[0]) || !l->green.set(masks[1]) || !l->blue.set(masks[2]) ||
        !l->alpha.set(masks[3]))
        return OneBitDllPictureCorrupt;

    uint64_t tableEnd = tableAt;
    if (d <= 8) {
        const uint32_t entries = colours == 0 || colours > (1u << d) ? 1u << d : colours;
        uint64_t available = entries;
        // A table cut off by the rows' offset keeps the entries before it.
        if (offBits > tableAt)
            available = std::min<uint64_t>(entries, (offBits - tableAt) / entryBytes);
        unsigned char table[256 * 4];
        const size_t bytes = static_cast<size_t>(available) * entryBytes;
        if (fileSize < tableAt + bytes || !ReadAt(fd, table, bytes, tableAt))
            return OneBitDllPictureCutShort;
        for (size_t i = 0; i < available; ++i) {
            const unsigned char* e = table + i * entryBytes;
            l->paletteGray[i] = maker.pixel(e[0], e[1], e[2]);
        }
        tableEnd = tableAt + bytes;
    }
    l->pixelsAt = offBits >= 14 + uint64_t{infoBytes} ? offBits : tableEnd;
    l->rowBytes = BmpRowBytes(static_cast<unsigned>(d), static_cast<uint64_t>(width));
    // The last row may lack its fill bytes.
    const uint64_t lastRow = (static_cast<uint64_t>(d) * static_cast<uint64_t>(width) + 7) / 8;
    if (fileSize < l->pixelsAt || fileSize - l->pixelsAt < lastRow ||
        (fileSize - l->pixelsAt - lastRow) / l->rowBytes < static_cast<uint64_t>(height - 1))
        return OneBitDllPictureCutShort;
    return OneBitDllPictureDone;
}

// Gray values of count pixels of a row, starting with the pixel at `row` (whose first pixel
// starts a byte: pieces begin at multiples of 32 pixels).
void GrayPiece(const BmpLayout& l, const GrayMaker& maker, const unsigned char* row, int count,
               unsigned char* rgba, unsigned char* out) {
    switch (l.depth) {
    case 1:
    case 2:
    case 4: {
        const int perByte = 8 / l.depth, mask = (1 << l.depth) - 1;
        for (int x = 0; x < count; ++x) {
            const int shift = 8 - l.depth * (x % perByte + 1);
            out[x] = l.paletteGray[(row[x / perByte] >> shift) & mask];
        }
        break;
    }
    case 8:
        for (int x = 0; x < count; ++x)
            out[x] = l.paletteGray[row[x]];
        break;
    case 24:
        maker.row(PixelLayout::Bgr, row, count, out);
        break;
    default: { // 16 and 32: bit fields
        const int bytes = l.depth / 8;
        for (int x = 0; x < count; ++x) {
            const unsigned char* p = row + x * bytes;
            const uint32_t v = bytes == 2 ? Le16(p) : Le32(p);
            unsigned char* c = rgba + 4 * x;
            c[0] = l.red.of(v, 0), c[1] = l.green.of(v, 0), c[2] = l.blue.of(v, 0);
            c[3] = l.alpha.of(v, 255);
        }
        maker.row(PixelLayout::Rgba, rgba, count, out);
    }
    }
}

// The rows top first: whole rows a chunk at a time, or a wide row in pieces.
int ReadRows(int fd, const BmpLayout& l, const GrayMaker& maker, PrintedPicture& picture) {
    const auto fileRow = [&l](int y) { return l.topDown ? y : l.height - 1 - y; };
    const auto rowAt = [&l](int fileY) {
        return l.pixelsAt + static_cast<uint64_t>(fileY) * l.rowBytes;
    };
    const uint64_t lastRowBytes = (static_cast<uint64_t>(l.depth) * l.width + 7) / 8;
    if (l.rowBytes <= kChunkBytes) {
        const int chunkRows = static_cast<int>(kChunkBytes / l.rowBytes);
        std::vector<unsigned char> chunk(static_cast<size_t>(chunkRows) * l.rowBytes);
        std::vector<unsigned char> gray(static_cast<size_t>(l.width));
        std::vector<unsigned char> rgba(l.depth == 16 || l.depth == 32 ? 4 * gray.size() : 0);
        for (int y = 0; y < l.height;) {
            const int rows = std::min(chunkRows, l.height - y);
            // File rows of the chunk in file order: the first is the lowest for a bottom-up file.
            const int first = l.topDown ? y : l.height - y - rows;
            uint64_t length = static_cast<uint64_t>(rows) * l.rowBytes;
            if (first + rows == l.height) length -= l.rowBytes - lastRowBytes;
            if (!ReadAt(fd, chunk.data(), static_cast<size_t>(length), rowAt(first)))
                return OneBitDllPictureCutShort;
            for (int k = 0; k < rows; ++k, ++y) {
                const unsigned char* row =
                    chunk.data() + static_cast<size_t>(fileRow(y) - first) * l.rowBytes;
                GrayPiece(l, maker, row, l.width, rgba.data(), gray.data());
                const int status = picture.take(gray.data());
                if (status != OneBitDllPictureDone) return status;
            }
        }
        return OneBitDllPictureDone;
    }
    const int pieceColumns = static_cast<int>(kChunkBytes * 8 / l.depth / 32 * 32);
    std::vector<unsigned char> piece(kChunkBytes + 4);
    std::vector<unsigned char> gray(static_cast<size_t>(pieceColumns));
    std::vector<unsigned char> rgba(l.depth == 16 || l.depth == 32 ? 4 * gray.size() : 0);
    for (int y = 0; y < l.height; ++y) {
        const uint64_t at = rowAt(fileRow(y));
        for (int x = 0; x < l.width; x += pieceColumns) {
            const int count = std::min(pieceColumns, l.width - x);
            const size_t bytes =
                static_cast<size_t>((static_cast<uint64_t>(count) * l.depth + 7) / 8);
            if (!ReadAt(fd, piece.data(), bytes, at + static_cast<uint64_t>(x) * l.depth / 8))
                return OneBitDllPictureCutShort;
            GrayPiece(l, maker, piece.data(), count, rgba.data(), gray.data());
            const int status = picture.takePiece(x, gray.data(), count);
            if (status != OneBitDllPictureDone) return status;
        }
    }
    return OneBitDllPictureDone;
}

} // namespace

int StreamBmp(FILE* in, const PictureRequest& request, RowOutput& out) {
    const int fd = fileno(in);
    struct stat info;
    if (fstat(fd, &info) != 0) return OneBitDllPictureCannotRead;
    const GrayMaker maker(request.formula);
    BmpLayout layout;
    int status = ReadLayout(fd, static_cast<uint64_t>(info.st_size), maker, &layout);
    if (status != OneBitDllPictureDone) return status;
    const PictureSize stored{layout.width, layout.height};
    const PictureSize fitted = FittedStoredSize(stored, kUpright, request.fitWidth);
    if (fitted.width != stored.width && !FitSumsHold(stored.width, stored.height))
        return OneBitDllPictureTooLarge;
    PrintedPicture picture(stored, fitted, kUpright, request.method, out);
    if ((status = picture.begin()) != OneBitDllPictureDone) return status;
    if ((status = ReadRows(fd, layout, maker, picture)) != OneBitDllPictureDone) return status;
    return picture.finish();
}
