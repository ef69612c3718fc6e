#include "jpeg_limits.h"

#include "conversion_settings.h"

#include <climits>
#include <cstdint>
#include <sys/stat.h>

namespace {

// Coefficient memory of a progressive or multi-scan decode: up to 3 components of 2-byte
// coefficients per pixel, plus room for libjpeg's own tables and row buffers.
constexpr uint64_t kCoefficientBytesPerPixel = 6;
constexpr uint64_t kLibjpegWorkBytes = 32 << 20;

} // namespace

long LibjpegMemoryBudget() {
    const uint64_t pixels = MaxImagePixels();
    const uint64_t budget = pixels > (LONG_MAX - kLibjpegWorkBytes) / kCoefficientBytesPerPixel
                                ? LONG_MAX
                                : pixels * kCoefficientBytesPerPixel + kLibjpegWorkBytes;
    return static_cast<long>(budget);
}

bool TooShortForItsBlocks(const jpeg_decompress_struct* d, FILE* in) {
    if (d->arith_code) return false;
    struct stat info;
    if (fstat(fileno(in), &info) != 0) return false;
    uint64_t blocks = 0;
    for (int c = 0; c < d->num_components; ++c)
        blocks += static_cast<uint64_t>(d->comp_info[c].width_in_blocks) *
                  d->comp_info[c].height_in_blocks;
    return static_cast<uint64_t>(info.st_size) * 8 < blocks;
}
