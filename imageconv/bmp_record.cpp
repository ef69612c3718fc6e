/*
 * Moves pictures between BMP files and a record holding headers, colour table and a fixed grid of
 * 3-byte pixels. Loading reads both headers, checks them, then lets the bit depth choose a reader,
 * so that at every supported depth the grid ends up holding blue, green, red. Saving goes the
 * other way: the depth in the info header picks a writer, which updates the header sizes in the
 * record before writing. Grid rows keep the order of the file's rows. Functions that take a record
 * depend on its sides having been checked, because the loops index the grid without further tests.
 */
#include "bmp_record.h"

#include "c_boundary.h"
#include "fileio/regular_file.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr size_t kOneBitTableBytes = BmpPaletteBytes(1);
constexpr size_t kEightBitTableBytes = BmpPaletteBytes(8);
constexpr uint8_t kRowFill24 = 0x0A;
constexpr unsigned kIndexCacheBits = 16;
constexpr size_t kIndexCacheSlots = size_t{1} << kIndexCacheBits;

using ByteBuffer = std::unique_ptr<unsigned char[]>;

ByteBuffer AllocateBytes(size_t count) {
    // A count of 0, from a picture with an empty side, still gets one byte, so a null result can
    // only mean that memory ran out.
    return ByteBuffer(new (std::nothrow) unsigned char[count == 0 ? 1 : count]);
}

bool ReadExactly(FILE* f, void* to, size_t count) {
    return count == 0 || fread(to, 1, count, f) == count;
}

bool WriteExactly(FILE* f, const void* from, size_t count) {
    return count == 0 || fwrite(from, 1, count, f) == count;
}

size_t Width(const tagBITMAPINFO* rec) {
    // The cast would turn a negative side into a huge count, so callers first make sure that
    // BmpSizeFits holds.
    return static_cast<size_t>(rec->infoHeader->biWidth);
}
size_t Height(const tagBITMAPINFO* rec) {
    return static_cast<size_t>(rec->infoHeader->biHeight);
}

// Reads the rows of the current depth one at a time into a buffer of one row and hands each
// to takeRow(row index, bytes); false when memory or the file runs out.
template <class TakeRow>
bool ReadRows(tagBITMAPINFO* rec, FILE* f, unsigned depth, TakeRow takeRow) {
    // The row length includes the padding to a multiple of four bytes, so each read ends exactly
    // where the next row starts.
    const size_t rowBytes = static_cast<size_t>(BmpRowBytes(depth, Width(rec)));
    ByteBuffer row = AllocateBytes(rowBytes);
    if (!row) return false;
    for (size_t i = 0; i < Height(rec); ++i) {
        // Rows already handed to takeRow stay in the record when a later one fails, so a failed
        // read can leave the grid partly changed.
        if (!ReadExactly(f, row.get(), rowBytes)) return false;
        takeRow(i, row.get());
    }
    return true;
}

void SetPixelFromTable(tagBITMAPINFO* rec, size_t row, size_t column, unsigned entry) {
    // Copies blue, green and red and leaves out the entry's fourth byte. The entry must be below
    // 256, which a single bit or a single byte cannot exceed.
    memcpy(rec->pixels[row][column], rec->colorTable[entry], 3);
}

// Opens `path` for writing and writes both headers.
OwnedFile CreateWithHeaders(const tagBITMAPINFO* rec, const char* path) {
    OwnedFile f = CreateFileForWriting(path);
    // Null stands for both a file that could not be created and headers that could not be written;
    // callers treat the two alike.
    if (!f || !WriteBmpHeaders(f.get(), *rec->fileHeader, *rec->infoHeader)) return nullptr;
    return f;
}

// A failed close is a failed save.
int Finish(OwnedFile f) {
    return CloseFile(std::move(f)) ? 0 : -1;
}

// Squared distance between a pixel and a table entry, both blue, green, red.
int ColourDistance(const unsigned char* a, const unsigned char* b) {
    // The bytes are promoted to int, so differences may be negative, and the largest sum, 3 * 255
    // * 255 = 195075, fits easily.
    int d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
    return d0 * d0 + d1 * d1 + d2 * d2;
}

// The first entry equal to the colour, else the nearest one (lowest index on a tie).
unsigned char TableIndexOf(const tagBITMAPINFO* rec, const unsigned char* colour) {
    int best = 0;
    int bestDistance = ColourDistance(colour, rec->colorTable[0]);
    for (int entry = 1; entry < 256 && bestDistance != 0; ++entry) {
        int distance = ColourDistance(colour, rec->colorTable[entry]);
        // The strict comparison keeps the lowest index: with distances 12, 3 and 3 at entries 0, 5
        // and 9, the result is 5. A distance of 0 ends the loop early.
        if (distance < bestDistance) {
            best = entry;
            bestDistance = distance;
        }
    }
    return static_cast<unsigned char>(best);
}

} // namespace

bool BmpRecordUsable(const tagBITMAPINFO* rec) {
    // The pointers are tested before the sides are read through them. A side of 0 passes, and the
    // loops then simply do nothing.
    return rec != nullptr && rec->fileHeader != nullptr && rec->infoHeader != nullptr &&
           BmpSizeFits(rec->infoHeader->biWidth, rec->infoHeader->biHeight);
}

int readRGBby1(tagBITMAPINFO* rec, FILE* f) {
    if (!BmpRecordUsable(rec) || f == nullptr) return -1;
    // The stream must already stand at the colour table, which is where readBMP leaves it after
    // the two headers.
    if (!ReadExactly(f, rec->colorTable, kOneBitTableBytes)) return -1;
    const bool read = ReadRows(rec, f, 1, [rec](size_t i, const unsigned char* row) {
        // The leftmost pixel is the highest bit of its byte: pixel 10 is in byte 1, shifted right
        // by 5, and the resulting 0 or 1 selects the table entry.
        for (size_t j = 0; j < Width(rec); ++j)
            SetPixelFromTable(rec, i, j, (row[j / 8] >> (7 - j % 8)) & 1u);
    });
    return read ? 0 : -1;
}

int readRGBby8(tagBITMAPINFO* rec, FILE* f) {
    if (!BmpRecordUsable(rec) || f == nullptr) return -1;
    // The table stays in the record after loading, because savePicture8 searches it and writes it
    // out again.
    if (!ReadExactly(f, rec->colorTable, kEightBitTableBytes)) return -1;
    const bool read = ReadRows(rec, f, 8, [rec](size_t i, const unsigned char* row) {
        for (size_t j = 0; j < Width(rec); ++j)
            SetPixelFromTable(rec, i, j, row[j]);
    });
    return read ? 0 : -1;
}

// 24 and 32 bits: the first three bytes of each pixel are blue, green, red.
static int ReadDirectColour(tagBITMAPINFO* rec, FILE* f, unsigned depth) {
    if (!BmpRecordUsable(rec) || f == nullptr) return -1;
    const size_t pixelBytes = depth / 8;
    const bool read =
        ReadRows(rec, f, depth, [rec, pixelBytes](size_t i, const unsigned char* row) {
            // The step is 3 or 4 bytes while 3 are copied, so at 32 bits pixel 5 starts at byte 20
            // and its fourth byte is dropped.
            for (size_t j = 0; j < Width(rec); ++j)
                memcpy(rec->pixels[i][j], row + j * pixelBytes, 3);
        });
    return read ? 0 : -1;
}

int readRGBby24(tagBITMAPINFO* rec, FILE* f) {
    return ReadDirectColour(rec, f, 24);
}

int readRGBby32(tagBITMAPINFO* rec, FILE* f) {
    return ReadDirectColour(rec, f, 32);
}

int readBMP(tagBITMAPINFO* rec, char* path) {
    if (rec == nullptr || path == nullptr) return -1;
    RegularFile f(path); // a FIFO or a device would block or never end
    if (f.get() == nullptr) {
        printf("open fail");
        return -1;
    }
    // Headers the record already has are overwritten in place; absent ones come from calloc. They
    // belong to the record even when loading fails later, so its owner must release them with
    // free.
    if (rec->fileHeader == nullptr)
        rec->fileHeader = static_cast<BmpRecordFileHeader*>(calloc(1, kBmpFileHeaderBytes));
    if (rec->infoHeader == nullptr)
        rec->infoHeader = static_cast<BmpRecordInfoHeader*>(calloc(1, kBmpInfoHeaderBytes));
    if (rec->fileHeader == nullptr || rec->infoHeader == nullptr) return -1;
    if (!ReadBmpFileHeader(f.get(), rec->fileHeader) ||
        !ReadBmpInfoHeader(f.get(), rec->infoHeader))
        return -1;
    if (!HasBmpMagic(*rec->fileHeader)) return -1;
    // The pixel grid is fixed; a larger or top-down picture cannot be held.
    if (!BmpSizeFits(rec->infoHeader->biWidth, rec->infoHeader->biHeight)) return -1;
    // A picture can fit the grid and still exceed the pixel limit, so this is a separate test,
    // made before any pixel is read.
    if (!BmpSidesWithinPixelLimit(rec->infoHeader->biWidth, rec->infoHeader->biHeight)) return -1;
    int read = 0;
    switch (rec->infoHeader->biBitCount) {
    case 1:
        read = readRGBby1(rec, f.get());
        break;
    case 8:
        read = readRGBby8(rec, f.get());
        break;
    case 24:
        read = readRGBby24(rec, f.get());
        break;
    case 32:
        read = readRGBby32(rec, f.get());
        break;
    // These depths fail outright, unlike the default case: a 16-bit file loads with result 0, and
    // savePicture then refuses it.
    case 2:
    case 4:
        read = -1;
        break;
    default:
        break; // other depths keep their headers and no pixels
    }
    return read == 0 ? 0 : -1;
}

int adJustRGBby1ImageData(tagBITMAPINFO* rec, char* out) {
    // A result of 0 means refusal or a picture without rows. SaveIndexed compares the result with
    // the height to tell success from failure.
    if (!BmpRecordUsable(rec) || out == nullptr) return 0;
    const size_t rowBytes = static_cast<size_t>(BmpRowBytes(1, Width(rec)));
    for (size_t i = 0; i < Height(rec); ++i) {
        unsigned char* row = reinterpret_cast<unsigned char*>(out) + i * rowBytes;
        // Clearing the row first settles the padding and every bit that is not white, since the
        // loop below only sets bits.
        memset(row, 0, rowBytes);
        for (size_t j = 0; j < Width(rec); ++j) {
            const unsigned char* p = rec->pixels[i][j];
            // Only pure white sets a bit; 254, 255, 255 stays 0. White at column 10 sets 0x20 in
            // byte 1.
            if (p[0] == 255 && p[1] == 255 && p[2] == 255) row[j / 8] |= 0x80u >> (j % 8);
        }
    }
    return static_cast<int>(Height(rec));
}

unsigned int adJustRGBby8ImageData(tagBITMAPINFO* rec, char* out) {
    if (!BmpRecordUsable(rec) || out == nullptr) return 0;
    // The two cache vectors can throw when memory runs out; that becomes 0 rows, which SaveIndexed
    // takes as a failure for a picture that has rows.
    return ReturnOnThrow(0u, [rec, out] {
        const size_t rowBytes = static_cast<size_t>(BmpRowBytes(8, Width(rec)));
        // Recently found colours, so that a picture of few colours searches the table rarely;
        // a fixed size keeps the memory bounded whatever the number of colours.
        constexpr uint32_t kNone = 0xFFFFFFFFu; // no 24-bit colour has this value
        std::vector<uint32_t> cachedColour(kIndexCacheSlots, kNone);
        std::vector<unsigned char> cachedIndex(kIndexCacheSlots, 0);
        for (size_t i = 0; i < Height(rec); ++i) {
            unsigned char* row = reinterpret_cast<unsigned char*>(out) + i * rowBytes;
            memset(row, 0, rowBytes);
            for (size_t j = 0; j < Width(rec); ++j) {
                const unsigned char* p = rec->pixels[i][j];
                uint32_t colour = p[0] | p[1] << 8 | static_cast<uint32_t>(p[2]) << 16;
                // The product wraps at 32 bits and its top 16 bits give a slot below 65536; colour
                // 1, for example, lands in slot 40503.
                uint32_t slot = (colour * 2654435761u) >> (32 - kIndexCacheBits);
                // Colours sharing a slot evict each other. The whole colour is compared, so a
                // collision costs another table search but cannot give a wrong index.
                if (cachedColour[slot] != colour) {
                    cachedColour[slot] = colour;
                    cachedIndex[slot] = TableIndexOf(rec, p);
                }
                row[j] = cachedIndex[slot];
            }
        }
        return static_cast<unsigned int>(Height(rec));
    });
}

// Writes rec at an indexed depth: the headers with the depth and sizes stored, the colour
// table as read, then the rows pack(rec, out) gives, one per row of rec.
template <class Pack>
static int SaveIndexed(tagBITMAPINFO* rec, const char* path, unsigned depth, Pack pack) {
    BmpRecordInfoHeader* info = rec->infoHeader;
    const size_t imageBytes = static_cast<size_t>(BmpRowBytes(depth, Width(rec))) * Height(rec);
    // These fields change in the record itself and stay changed even if the save fails further on.
    info->biBitCount = static_cast<uint16_t>(depth);
    info->biSizeImage = static_cast<uint32_t>(imageBytes);
    // Uses bfOffBits as it stands, which is why savePicture1 sets it before calling.
    rec->fileHeader->bfSize = rec->fileHeader->bfOffBits + info->biSizeImage;
    ByteBuffer rows = AllocateBytes(imageBytes);
    if (!rows) return -1;
    // All rows are packed before the destination is created, so a failure here leaves the
    // destination untouched.
    if (static_cast<size_t>(pack(rec, reinterpret_cast<char*>(rows.get()))) != Height(rec))
        return -1;
    OwnedFile f = CreateWithHeaders(rec, path);
    if (!f) return -1;
    if (!WriteExactly(f.get(), rec->colorTable, BmpPaletteBytes(depth)) ||
        !WriteExactly(f.get(), rows.get(), imageBytes))
        return -1;
    return Finish(std::move(f));
}

int savePicture1(tagBITMAPINFO* rec, char* path) {
    if (!BmpRecordUsable(rec) || path == nullptr) return -1;
    // In the BMP format 0 means the full table for the depth, here the two entries that are
    // written.
    rec->infoHeader->biClrUsed = 0;
    rec->fileHeader->bfOffBits = kBmpHeadersBytes + kOneBitTableBytes;
    return SaveIndexed(rec, path, 1, adJustRGBby1ImageData);
}

int savePicture8(tagBITMAPINFO* rec, char* path) {
    if (!BmpRecordUsable(rec) || path == nullptr) return -1;
    return SaveIndexed(rec, path, 8, adJustRGBby8ImageData);
}

int savePicture24(tagBITMAPINFO* rec, char* path) {
    if (!BmpRecordUsable(rec) || path == nullptr) return -1;
    BmpRecordInfoHeader* info = rec->infoHeader;
    const size_t rowBytes = static_cast<size_t>(BmpRowBytes(24, Width(rec)));
    info->biBitCount = 24;
    info->biSizeImage = static_cast<uint32_t>(rowBytes * Height(rec));
    rec->fileHeader->bfSize = rec->fileHeader->bfOffBits + info->biSizeImage;
    ByteBuffer row = AllocateBytes(rowBytes);
    if (!row) return -1;
    OwnedFile f = CreateWithHeaders(rec, path);
    if (!f) return -1;
    size_t pixelBytes = 3 * Width(rec);
    // The padding is filled once; the loop overwrites only the pixel bytes before it. A width of 5
    // gives 15 pixel bytes and one fill byte in a 16-byte row.
    memset(row.get() + pixelBytes, kRowFill24, rowBytes - pixelBytes);
    for (size_t i = 0; i < Height(rec); ++i) {
        memcpy(row.get(), rec->pixels[i], pixelBytes);
        if (!WriteExactly(f.get(), row.get(), rowBytes)) return -1;
    }
    return Finish(std::move(f));
}

int savePicture32(tagBITMAPINFO* rec, char* path) {
    if (!BmpRecordUsable(rec)) return -1;
    // There is no 32-bit output: the grid holds three bytes a pixel, so the record itself becomes
    // a 24-bit one.
    rec->infoHeader->biBitCount = 24;
    return savePicture24(rec, path);
}

int savePicture(tagBITMAPINFO* rec, char* path) {
    // Tests only what the switch needs; the writers check the file header, the sides and the path
    // themselves.
    if (rec == nullptr || rec->infoHeader == nullptr) return -1;
    int saved = 0;
    switch (rec->infoHeader->biBitCount) {
    case 1:
        saved = savePicture1(rec, path);
        break;
    case 8:
        saved = savePicture8(rec, path);
        break;
    case 24:
        saved = savePicture24(rec, path);
        break;
    case 32:
        saved = savePicture32(rec, path);
        break;
    default:
        // No writer for this depth: nothing is written, and that is a failure, not a save.
        saved = -1;
        break;
    }
    return saved == 0 ? 0 : -1;
}
