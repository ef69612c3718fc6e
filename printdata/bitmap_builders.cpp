// 1-bit BMP files as printer commands: the non-volatile bit-image definition (FS q) of a list of
// files, and one GS v 0 raster of one file. Both read a file with the BMP raster rules the SDK
// uses, so the same file gives the same dots in both libraries.
#include "c_boundary.h"
#include "orvelprintdata1.h"
#include "print_buffer.h"
#include "raster/bmp_file.h"
#include "raster/gs_v0_raster.h"
#include "raster/nv_bit_image.h"

#include <climits>
#include <vector>

unsigned char header[kBmpHeaderSize];

namespace {

constexpr size_t kDefinitionWorkingBytes = 197632; // the command's working buffer

} // namespace

int GetBMPBuffer(char* path, int* widthBytes, int* heightUnits, unsigned char* data) {
    return GuardedBuild(
        [&] { return ReadBmpNvColumns(path, header, widthBytes, heightUnits, data); });
}

extern "C" int Data1SetNvbmp(int count, const char* list) {
    return GuardedBuild([&] {
        // n is one byte: a larger count could not say how many records follow.
        if (list == nullptr || count <= 0 || count > kNvMaxImages) return kBuildFailed;
        std::vector<unsigned char> command;
        if (!BuildNvDefinition(count, list, kDefinitionWorkingBytes, header, command))
            return kBuildFailed;
        return ReplacePrintData(command.data(), static_cast<int>(command.size()));
    });
}

extern "C" int Data1PrintDiskbmpfile(const char* path) {
    constexpr int kUnusableFile = 1;
    return GuardedBuild([&] {
        if (path == nullptr) return kUnusableFile;
        std::vector<unsigned char> rows;
        BmpRasterLayout layout;
        {
            RegularFile file(path);
            if (file.get() == nullptr || !ReadBmpRaster(file.get(), header, layout, rows))
                return kUnusableFile;
        }
        const long long total = kGsV0HeaderSize + static_cast<long long>(rows.size());
        if (total > INT_MAX) return kBuildFailed;
        std::vector<unsigned char> command;
        command.reserve(static_cast<size_t>(total));
        AppendGsV0Raster(command, rows.data(), layout.bytesPerRow, layout.height);
        return ReplacePrintData(command.data(), static_cast<int>(command.size()));
    });
}
