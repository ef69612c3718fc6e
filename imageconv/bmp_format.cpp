/*
 * Converts BMP headers between structs and their little-endian bytes, and builds, writes and
 * copies BMP files. Reading and writing go through byte buffers at fixed offsets, so the host's
 * byte order does not matter. The two header writers share the same encoders and differ in how
 * they report a failure. Files created here are held by an owner that closes them on early
 * returns, while a successful copy closes explicitly to learn the result.
 */
#include "bmp_format.h"

#include "conversion_messages.h"
#include "conversion_settings.h"

#include <cstdlib>

namespace {

constexpr size_t kCopyChunkBytes = 1000;

uint16_t ReadLe16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t ReadLe32(const unsigned char* p) {
    // Each byte is widened to unsigned before the shift: as an int, a top byte of 0x80 or more
    // shifted by 24 would reach the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void WriteLe16(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void WriteLe32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void EncodeFileHeader(const BmpRecordFileHeader& file, unsigned char* out) {
    WriteLe16(out, file.bfType);
    WriteLe32(out + 2, file.bfSize);
    WriteLe16(out + 6, file.bfReserved1);
    WriteLe16(out + 8, file.bfReserved2);
    WriteLe32(out + 10, file.bfOffBits);
}

void EncodeInfoHeader(const BmpRecordInfoHeader& info, unsigned char* out) {
    WriteLe32(out, info.biSize);
    WriteLe32(out + 4, static_cast<uint32_t>(info.biWidth));
    WriteLe32(out + 8, static_cast<uint32_t>(info.biHeight));
    WriteLe16(out + 12, info.biPlanes);
    WriteLe16(out + 14, info.biBitCount);
    WriteLe32(out + 16, info.biCompression);
    WriteLe32(out + 20, info.biSizeImage);
    WriteLe32(out + 24, static_cast<uint32_t>(info.biXPelsPerMeter));
    WriteLe32(out + 28, static_cast<uint32_t>(info.biYPelsPerMeter));
    WriteLe32(out + 32, info.biClrUsed);
    WriteLe32(out + 36, info.biClrImportant);
}

} // namespace

bool BmpSidesWithinPixelLimit(int32_t width, int32_t height) {
    // The absolute value is taken in 64 bits because -2147483648 has no positive counterpart in
    // 32.
    const uint64_t w = static_cast<uint64_t>(std::llabs(width));
    const uint64_t h = static_cast<uint64_t>(std::llabs(height));
    return w == 0 || h == 0 || ImagePixelsAllowed(w, h);
}

bool ReadBmpFileHeader(FILE* f, BmpRecordFileHeader* file) {
    unsigned char in[kBmpFileHeaderBytes];
    if (fread(in, 1, sizeof in, f) != sizeof in) return false;
    file->bfType = ReadLe16(in);
    file->bfSize = ReadLe32(in + 2);
    file->bfReserved1 = ReadLe16(in + 6);
    file->bfReserved2 = ReadLe16(in + 8);
    file->bfOffBits = ReadLe32(in + 10);
    return true;
}

bool ReadBmpInfoHeader(FILE* f, BmpRecordInfoHeader* info) {
    unsigned char in[kBmpInfoHeaderBytes];
    if (fread(in, 1, sizeof in, f) != sizeof in) return false;
    info->biSize = ReadLe32(in);
    info->biWidth = static_cast<int32_t>(ReadLe32(in + 4));
    // The height is signed in the format: bytes FE FF FF FF give -2, a picture of two rows stored
    // top-down.
    info->biHeight = static_cast<int32_t>(ReadLe32(in + 8));
    info->biPlanes = ReadLe16(in + 12);
    info->biBitCount = ReadLe16(in + 14);
    info->biCompression = ReadLe32(in + 16);
    info->biSizeImage = ReadLe32(in + 20);
    info->biXPelsPerMeter = static_cast<int32_t>(ReadLe32(in + 24));
    info->biYPelsPerMeter = static_cast<int32_t>(ReadLe32(in + 28));
    info->biClrUsed = ReadLe32(in + 32);
    info->biClrImportant = ReadLe32(in + 36);
    return true;
}

bool WriteBmpHeaders(FILE* f, const BmpRecordFileHeader& file, const BmpRecordInfoHeader& info) {
    unsigned char out[kBmpHeadersBytes];
    EncodeFileHeader(file, out);
    EncodeInfoHeader(info, out + kBmpFileHeaderBytes);
    return fwrite(out, 1, sizeof out, f) == sizeof out;
}

void WriteBmpHeadersReporting(FILE* f, const BmpHeaders& headers) {
    unsigned char file[kBmpFileHeaderBytes];
    unsigned char info[kBmpInfoHeaderBytes];
    EncodeFileHeader(headers.file, file);
    EncodeInfoHeader(headers.info, info);
    // The headers are written separately so that each failure gets its own message; a failed first
    // write does not stop the second.
    if (fwrite(file, 1, sizeof file, f) != sizeof file) fputs(kMsgFileHeaderWrite, stdout);
    if (fwrite(info, 1, sizeof info, f) != sizeof info) fputs(kMsgInfoHeaderWrite, stdout);
}

BmpHeaders BottomUpBmpHeaders(uint32_t width, uint32_t height, unsigned depth, uint32_t colours,
                              uint64_t rowBytes) {
    BmpHeaders h{};
    // Each table entry takes 4 bytes: two colours put the pixels at 54 + 8 = 62.
    const uint32_t offBits = static_cast<uint32_t>(kBmpHeadersBytes) + 4 * colours;
    h.file.bfType = kBmpMagic;
    // The sum is formed in 64 bits and then cut to the field: 100 rows of 72 bytes after offset 62
    // give 7262.
    h.file.bfSize = static_cast<uint32_t>(offBits + rowBytes * height);
    h.file.bfOffBits = offBits;
    h.info.biSize = kBmpInfoHeaderBytes;
    h.info.biWidth = static_cast<int32_t>(width);
    h.info.biHeight = static_cast<int32_t>(height);
    h.info.biPlanes = 1;
    h.info.biBitCount = static_cast<uint16_t>(depth);
    h.info.biClrUsed = colours;
    return h;
}

bool CloseFile(FILE* f) {
    // Null counts as closed, so an empty OwnedFile passed here succeeds.
    return f == nullptr || fclose(f) == 0;
}

bool CopyWholeFile(FILE* in, const char* dst) {
    // The caller may have read from the stream already, for instance its headers, so the copy goes
    // back to the start before dst is created or truncated.
    if (fseek(in, 0, SEEK_SET) != 0) return false;
    OwnedFile out = CreateFileForWriting(dst);
    if (!out) return false;
    unsigned char chunk[kCopyChunkBytes];
    size_t got;
    // The last chunk may be short, so only the bytes actually read are written. A failed write
    // returns with dst partly written, and the owner closes it.
    while ((got = fread(chunk, 1, sizeof chunk, in)) > 0)
        if (fwrite(chunk, 1, got, out.get()) != got) return false;
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    if (ferror(in)) return false;
    // Buffered bytes may reach the disk only at the close, so its result decides whether the copy
    // succeeded; the owner's destructor would discard it.
    return CloseFile(std::move(out));
}
