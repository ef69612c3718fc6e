// The BMP file format as libmonobmp reads and writes it: the two headers, their checks, row
// sizes, the little-endian header bytes, the owner of a written file and a whole-file copy.
#ifndef ORVEL_IMAGECONV_BMP_FORMAT_H
#define ORVEL_IMAGECONV_BMP_FORMAT_H

#include "include/monobmp.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

constexpr uint16_t kBmpMagic = 0x4D42; // "BM"
constexpr size_t kBmpFileHeaderBytes = 14;
constexpr size_t kBmpInfoHeaderBytes = 40;
constexpr size_t kBmpHeadersBytes = kBmpFileHeaderBytes + kBmpInfoHeaderBytes;

static_assert(sizeof(BmpRecordFileHeader) == kBmpFileHeaderBytes,
              "BMP file header is 14 bytes on disk");
static_assert(sizeof(BmpRecordInfoHeader) == kBmpInfoHeaderBytes,
              "BMP information header is 40 bytes on disk");

// Bytes of one row of `width` pixels at `depth` bits, padded to 4 bytes. 64-bit, so that a
// forged header's widest row at 32 bits is still counted exactly.
constexpr uint64_t BmpRowBytes(unsigned depth, uint64_t width) {
    return (depth * width + 31) / 32 * 4;
}

// Bytes of a colour table of 2^depth entries for the indexed depths (up to 16), 0 otherwise.
constexpr uint64_t BmpPaletteBytes(unsigned depth) {
    return depth <= 16 && depth != 0 ? uint64_t{4} << depth : 0;
}

// True when the file header starts with "BM".
inline bool HasBmpMagic(const BmpRecordFileHeader& file) {
    return file.bfType == kBmpMagic;
}

// The pixel limit as the BMP readers apply it to a header's sides: a side of 0 declares no
// pixels and passes; otherwise |width| x |height| must be within the limit.
bool BmpSidesWithinPixelLimit(int32_t width, int32_t height);

// Both headers of a file, fields in host order.
struct BmpHeaders {
    BmpRecordFileHeader file;
    BmpRecordInfoHeader info;
};

// Each header at the current position of f, from its little-endian bytes: false when the
// file ends first (the header then unchanged).
bool ReadBmpFileHeader(FILE* f, BmpRecordFileHeader* file);
bool ReadBmpInfoHeader(FILE* f, BmpRecordInfoHeader* info);

// Both headers as their 54 little-endian bytes: false when a write fails.
bool WriteBmpHeaders(FILE* f, const BmpRecordFileHeader& file, const BmpRecordInfoHeader& info);

// Headers of a bottom-up picture whose pixel rows of rowBytes follow a table of `colours`
// entries right after the headers: one plane, no compression, sizes in the file header,
// biClrUsed = colours, every other field 0. Sizes wrap at 32 bits as the fields do.
BmpHeaders BottomUpBmpHeaders(uint32_t width, uint32_t height, unsigned depth, uint32_t colours,
                              uint64_t rowBytes);

// Writes both headers, each of the two with its own failure message on the standard output;
// the writing goes on after a failure.
void WriteBmpHeadersReporting(FILE* f, const BmpHeaders& headers);

// Closes f: false when the close fails, which also reports a failed last buffered write.
bool CloseFile(FILE* f);

struct FileCloser {
    void operator()(FILE* f) const { CloseFile(f); }
};
// A file libmonobmp writes, closed on every path; CloseFile(std::move(file)) where the close
// decides the result.
using OwnedFile = std::unique_ptr<FILE, FileCloser>;

inline bool CloseFile(OwnedFile f) {
    return CloseFile(f.release());
}

// Creates or truncates path for binary writing; null when it cannot.
inline OwnedFile CreateFileForWriting(const char* path) {
    return OwnedFile(fopen(path, "wb"));
}

// Copies the whole stream, from its start, into dst (created or truncated) in chunks of 1000
// bytes: false when dst cannot be created or a read, write or the close fails.
bool CopyWholeFile(FILE* in, const char* dst);

#endif
