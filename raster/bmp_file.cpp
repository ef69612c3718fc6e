/*
 * Reads 1-bit BMP files from disk and turns them into raster rows or into one complete FS q
 * command. The shared reading step takes a known file size, reads the header, has the layout
 * checked against that size, then loads palette and pixels in one go and converts them. The path
 * for the non-volatile images puts a size limit in front of that step and transposes the resulting
 * rows into columns. The command builder runs this path once per listed file, and the first
 * failure ends the whole build.
 */
#include "raster/bmp_file.h"

#include "raster/nv_bit_image.h"

#include <cstring>

namespace {

// Leaves the file positioned at its start, which the header read relies on. A failed seek or tell
// gives -1, which the minimum-size check of ReadBmpRasterOfSize then refuses.
long long FileSize(FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    const long size = std::ftell(f);
    if (std::fseek(f, 0, SEEK_SET) != 0) return -1;
    return size;
}

// The next path of the list: up to the next ';' (consumed) or the end.
std::string NextPath(const char*& next, const char* end) {
    // For "a;b" the calls give "a", then "b", then empty paths, since next stays at end.
    const char* stop = static_cast<const char*>(std::memchr(next, ';', end - next));
    if (stop == nullptr) stop = end;
    std::string path(next, stop);
    next = stop == end ? end : stop + 1;
    return path;
}

bool ReadBmpRasterOfSize(FILE* f, long long size, unsigned char* header, BmpRasterLayout& layout,
                         std::vector<unsigned char>& rows) {
    if (size < static_cast<long long>(kBmpHeaderSize)) return false;
    if (std::fread(header, 1, kBmpHeaderSize, f) != kBmpHeaderSize) return false;
    // Must come before the allocation: it proves the file holds height x stride pixel bytes, so a
    // header with inflated dimensions can't request a huge buffer.
    if (!ReadBmpRasterLayout(header, static_cast<unsigned long long>(size), layout)) return false;
    const size_t pixelBytes = static_cast<size_t>(layout.bytesPerRow) * layout.height;
    const size_t paletteBytes = kBmpPixelDataOffset - kBmpHeaderSize;
    std::vector<unsigned char> data(paletteBytes + pixelBytes);
    if (std::fread(data.data(), 1, data.size(), f) != data.size()) return false;
    // The read began at offset 54, so data[0] is the palette byte that decides the dot polarity;
    // the pixels follow 8 bytes later.
    layout.darkFirst = IsDarkFirstPalette(data[0]);
    rows.resize(pixelBytes);
    BuildBmpRasterRows(layout, data.data() + paletteBytes, rows.data());
    return true;
}

} // namespace

bool ReadBmpRaster(FILE* f, unsigned char* header, BmpRasterLayout& layout,
                   std::vector<unsigned char>& rows) {
    return ReadBmpRasterOfSize(f, FileSize(f), header, layout, rows);
}

int ReadBmpNvColumns(const char* path, unsigned char* header, int* widthBytes, int* heightUnits,
                     unsigned char* data) {
    if (path == nullptr || widthBytes == nullptr || heightUnits == nullptr || data == nullptr)
        return -1;
    RegularFile file(path);
    if (file.get() == nullptr) return -1;
    const long long size = FileSize(file.get());
    if (size > kNvFileMaxBytes) return -1;
    BmpRasterLayout layout;
    std::vector<unsigned char> rows;
    if (!ReadBmpRasterOfSize(file.get(), size, header, layout, rows)) return -1;
    const long bytes =
        BuildNvColumns(rows.data(), layout.bytesPerRow, layout.height, data, kNvImageBufferSize);
    if (bytes < 0) return -1;
    *widthBytes = layout.bytesPerRow;
    *heightUnits = (layout.height + 7) / 8;
    return static_cast<int>(bytes);
}

bool BuildNvDefinition(int count, const char* list, size_t commandMaxBytes, unsigned char* header,
                       std::vector<unsigned char>& command) {
    if (count <= 0 || count > kNvMaxImages) return false;
    // Looking one byte past the limit tells a list of exactly 1023 bytes from a longer one.
    const size_t length = strnlen(list, kNvListMaxBytes + 1);
    if (length > kNvListMaxBytes) return false;
    command.clear();
    AppendNvDefinitionHead(command, count);
    std::vector<unsigned char> columns(kNvImageBufferSize);
    const char* next = list;
    for (int image = 0; image < count; ++image) {
        const std::string path = NextPath(next, list + length);
        if (path.empty()) return false;
        // The buffer is shared by all images, so the previous one's columns are cleared first.
        std::fill(columns.begin(), columns.end(), 0);
        int widthBytes = 0;
        int heightUnits = 0;
        const int bytes =
            ReadBmpNvColumns(path.c_str(), header, &widthBytes, &heightUnits, columns.data());
        if (bytes < 0) return false;
        // The 4 covers the two size fields of the record. On false, command may already hold
        // earlier images, so it is usable only after true.
        if (command.size() + 4 + static_cast<size_t>(bytes) > commandMaxBytes) return false;
        AppendNvImageRecord(command, widthBytes, heightUnits, columns.data(),
                            static_cast<size_t>(bytes));
    }
    return true;
}
