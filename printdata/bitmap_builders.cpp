// 1-bit BMP files as printer commands: the non-volatile bit-image definition (FS q) of a list of
// files, and one GS v 0 raster of one file. Both read a file with the BMP raster rules the SDK
// uses, so the same file gives the same dots in both libraries.
#include "orvelprintdata1.h"
#include "print_buffer.h"
#include "raster/bmp_raster_rules.h"
#include "raster/gs_v0_raster.h"
#include "raster/nv_bit_image.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

unsigned char header[kBmpHeaderSize];

namespace {

constexpr long long kNvFileMaxBytes = 1048576;
constexpr size_t kListMaxCharacters = 1023;        // the list's 1024-byte working copy
constexpr size_t kDefinitionWorkingBytes = 197632; // the command's working buffer

class InputFile {
  public:
    explicit InputFile(const char* path) : f_(std::fopen(path, "rb")) {}
    ~InputFile() {
        if (f_ != nullptr) std::fclose(f_);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    FILE* get() const { return f_; }

  private:
    FILE* f_;
};

long long FileSize(FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    const long size = std::ftell(f);
    if (std::fseek(f, 0, SEEK_SET) != 0) return -1;
    return size;
}

// Reads the 54 header bytes into `header`.
bool ReadHeader(FILE* f, long long size) {
    if (size < static_cast<long long>(kBmpHeaderSize)) return false;
    if (std::fread(header, 1, kBmpHeaderSize, f) != kBmpHeaderSize) return false;
    return header[0] == 'B' && header[1] == 'M';
}

// After ReadHeader: the palette's first byte and the pixel rows, as raster rows top first.
// False when the header's layout is refused or the file holds fewer bytes than it claims.
bool ReadRasterRows(FILE* f, long long size, BmpRasterLayout& layout,
                    std::vector<unsigned char>& rows) {
    if (!ReadBmpRasterLayout(header, static_cast<unsigned long long>(size), layout)) return false;
    const size_t pixelBytes = static_cast<size_t>(layout.bytesPerRow) * layout.height;
    const size_t paletteBytes = kBmpPixelDataOffset - kBmpHeaderSize;
    std::vector<unsigned char> data(paletteBytes + pixelBytes);
    if (std::fread(data.data(), 1, data.size(), f) != data.size()) return false;
    layout.darkFirst = IsDarkFirstPalette(data[0]);
    rows.resize(pixelBytes);
    BuildBmpRasterRows(layout, data.data() + paletteBytes, rows.data());
    return true;
}

// The next path of the list: up to the next ';' (consumed) or the end.
std::string NextPath(const char*& next, const char* end) {
    const char* stop = static_cast<const char*>(std::memchr(next, ';', end - next));
    if (stop == nullptr) stop = end;
    std::string path(next, stop);
    next = stop == end ? end : stop + 1;
    return path;
}

std::vector<unsigned char> BuildNvDefinition(int count, const char* list) {
    const size_t length = strnlen(list, kListMaxCharacters + 1);
    if (length > kListMaxCharacters) throw BuildError{kParameterError};
    std::vector<unsigned char> command;
    AppendNvDefinitionHead(command, count);
    std::vector<unsigned char> columns(kNvImageBufferSize);
    const char* next = list;
    for (int image = 0; image < count; ++image) {
        std::string path = NextPath(next, list + length);
        if (path.empty()) throw BuildError{kParameterError};
        std::fill(columns.begin(), columns.end(), 0);
        int widthBytes = 0;
        int heightUnits = 0;
        const int bytes = GetBMPBuffer(path.data(), &widthBytes, &heightUnits, columns.data());
        if (bytes < 0) throw BuildError{kParameterError};
        if (command.size() + 4 + static_cast<size_t>(bytes) > kDefinitionWorkingBytes)
            throw BuildError{kParameterError};
        AppendNvImageRecord(command, widthBytes, heightUnits, columns.data(),
                            static_cast<size_t>(bytes));
    }
    return command;
}

} // namespace

int GetBMPBuffer(char* path, int* widthBytes, int* heightUnits, unsigned char* data) {
    if (path == nullptr || widthBytes == nullptr || heightUnits == nullptr || data == nullptr)
        return -1;
    try {
        InputFile file(path);
        if (file.get() == nullptr) return -1;
        const long long size = FileSize(file.get());
        if (size > kNvFileMaxBytes || !ReadHeader(file.get(), size)) return -1;
        BmpRasterLayout layout;
        std::vector<unsigned char> rows;
        if (!ReadRasterRows(file.get(), size, layout, rows)) return -1;
        const long bytes = BuildNvColumns(rows.data(), layout.bytesPerRow, layout.height, data,
                                          kNvImageBufferSize);
        if (bytes < 0) return -1;
        *widthBytes = layout.bytesPerRow;
        *heightUnits = (layout.height + 7) / 8;
        return static_cast<int>(bytes);
    } catch (...) {
        return -1;
    }
}

extern "C" int Data1SetNvbmp(int count, const char* list) {
    try {
        // n is one byte: a larger count could not say how many records follow.
        if (list == nullptr || count <= 0 || count > kNvMaxImages)
            throw BuildError{kParameterError};
        const std::vector<unsigned char> command = BuildNvDefinition(count, list);
        return ReplacePrintData(command.data(), static_cast<int>(command.size()));
    } catch (...) {
        return -1;
    }
}

extern "C" int Data1PrintDiskbmpfile(const char* path) {
    constexpr int kUnusableFile = 1;
    try {
        if (path == nullptr) return kUnusableFile;
        std::vector<unsigned char> rows;
        BmpRasterLayout layout;
        {
            InputFile file(path);
            if (file.get() == nullptr) return kUnusableFile;
            const long long size = FileSize(file.get());
            if (!ReadHeader(file.get(), size)) return kUnusableFile;
            if (!ReadRasterRows(file.get(), size, layout, rows)) return kUnusableFile;
        }
        const long long total = kGsV0HeaderSize + static_cast<long long>(rows.size());
        if (total > INT_MAX) throw BuildError{kBufferTooSmall};
        std::vector<unsigned char> command;
        command.reserve(static_cast<size_t>(total));
        AppendGsV0Raster(command, rows.data(), layout.bytesPerRow, layout.height);
        return ReplacePrintData(command.data(), static_cast<int>(command.size()));
    } catch (...) {
        return -1;
    }
}
