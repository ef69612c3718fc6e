// Where the streamed 1-bit rows go: the caller's rows function, or a 1-bit BMP file.
#include "bmp_format.h"
#include "picture_stream.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace {

// Rows are gathered up to this size, so that one write carries many of them.
constexpr size_t kBlockBytes = 1 << 20;
constexpr uint32_t kOneBitHeaderSize = kBmpHeadersBytes + BmpPaletteBytes(1);

} // namespace

// Rows for the caller are packed without BMP's padding to four bytes: a width of 9 takes 2 bytes
// here.
int RowsFunctionOutput::begin(int width, int height) {
    width_ = width;
    height_ = height;
    dots_.resize(static_cast<size_t>(width + 7) / 8);
    return OneBitDllPictureDone;
}

// Inverts the BMP row, where a set bit is white, so the caller gets set bits for black. dots_ is
// reused for each row, so the caller must copy what it keeps.
int RowsFunctionOutput::row(int y, const unsigned char* bmpRow) {
    const size_t bytes = dots_.size();
    for (size_t i = 0; i < bytes; ++i)
        dots_[i] = static_cast<unsigned char>(~bmpRow[i]);
    // Inversion sets the unused end bits, which would print as black dots. Width 10 leaves 2 used
    // bits: 0xFF00 >> 2 has the low byte 0xC0.
    if (width_ % 8 != 0) dots_[bytes - 1] &= static_cast<unsigned char>(0xFF00 >> (width_ % 8));
    return rows_(context_, dots_.data(), y, width_, height_) != 0 ? OneBitDllPictureDone
                                                                  : OneBitDllPictureStopped;
}

BmpFileOutput::~BmpFileOutput() {
    if (file_ != nullptr) fclose(file_);
}

int BmpFileOutput::begin(int width, int height) {
    rowBytes_ = static_cast<size_t>(BmpRowBytes(1, static_cast<uint64_t>(width)));
    height_ = height;
    const unsigned long long imageSize = static_cast<unsigned long long>(rowBytes_) * height;
    // Checked before fopen, so a picture too large leaves an existing file alone.
    if (imageSize + kOneBitHeaderSize > INT32_MAX) return OneBitDllPictureTooLarge;
    file_ = fopen(path_, "wb");
    if (file_ == nullptr) return OneBitDllPictureCannotWrite;
    BmpHeaders headers = BottomUpBmpHeaders(static_cast<uint32_t>(width),
                                            static_cast<uint32_t>(height), 1, 2, rowBytes_);
    headers.info.biClrUsed = 0;
    headers.info.biSizeImage = static_cast<uint32_t>(imageSize);
    if (!WriteBmpHeaders(file_, headers.file, headers.info)) return OneBitDllPictureCannotWrite;
    SetRGBQUAD(file_);
    // The rows bypass stdio with pwrite, so the headers must leave its buffer first; a failed
    // write also shows here.
    if (fflush(file_) != 0) return OneBitDllPictureCannotWrite;
    // At width 576 a row has 72 bytes and a block 14563 rows; a row longer than the block still
    // gets one.
    blockRows_ = static_cast<int>(std::max<size_t>(1, kBlockBytes / rowBytes_));
    block_.resize(static_cast<size_t>(std::min(blockRows_, height)) * rowBytes_);
    return OneBitDllPictureDone;
}

// Rows must come in order without gaps, since the count, not y, tells when a block is full.
int BmpFileOutput::row(int y, const unsigned char* bmpRow) {
    const int rows = std::min(blockRows_, height_ - blockFirst_);
    memcpy(block_.data() + static_cast<size_t>(rows - 1 - (y - blockFirst_)) * rowBytes_, bmpRow,
           rowBytes_);
    if (++blockCount_ < rows) return OneBitDllPictureDone;
    return writeBlock();
}

// The block holds picture rows blockFirst_ ... + count - 1, the lowest first, as the file does.
int BmpFileOutput::writeBlock() {
    const size_t length = static_cast<size_t>(blockCount_) * rowBytes_;
    // With height 10 and blocks of 4, rows 0 to 3 land at file row 10 - 0 - 4 = 6, and the last
    // two at 0.
    const off_t at = static_cast<off_t>(
        kOneBitHeaderSize + static_cast<uint64_t>(height_ - blockFirst_ - blockCount_) * rowBytes_);
    if (pwrite(fileno(file_), block_.data(), length, at) != static_cast<ssize_t>(length))
        return OneBitDllPictureCannotWrite;
    blockFirst_ += blockCount_;
    blockCount_ = 0;
    return OneBitDllPictureDone;
}

int BmpFileOutput::finish() {
    // Cleared first, so the destructor does not close the file again.
    FILE* f = file_;
    file_ = nullptr;
    return CloseFile(f) ? OneBitDllPictureDone : OneBitDllPictureCannotWrite;
}
