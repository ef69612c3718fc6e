// The row-at-a-time 1-bit step of the C interface: a ditherer owns its error rows and one padded
// output row, so a caller's rows need no padding to 32 bits.
#include "c_boundary.h"
#include "error_diffusion.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kMaxDitherWidth = 65535;
constexpr unsigned char kThresholdWhite = 128; // the diffusion's own comparison level

} // namespace

struct OneBitDllDither {
    OneBitDllDither(int method, int width)
        : method(method), width(width), padded(static_cast<size_t>((width + 31) / 32) * 4) {
        if (DiffusesError(method)) diffusion = std::make_unique<ErrorDiffusion>(method, width);
    }

    int method;
    int width;
    std::unique_ptr<ErrorDiffusion> diffusion; // null for the threshold
    std::vector<unsigned char> padded;         // ErrorDiffusion writes whole 32-bit words
};

OneBitDllDither* OneBitDllDitherCreate(int method, int width) {
    if (width < 1 || width > kMaxDitherWidth) return nullptr;
    if (method != DitherThreshold && !DiffusesError(method)) return nullptr;
    return ReturnOnThrow<OneBitDllDither*>(nullptr,
                                           [&] { return new OneBitDllDither(method, width); });
}

int OneBitDllDitherRow(OneBitDllDither* dither, const unsigned char* gray, unsigned char* out) {
    if (dither == nullptr || gray == nullptr || out == nullptr) return 0;
    const size_t bytes = static_cast<size_t>(dither->width + 7) / 8;
    if (dither->diffusion) {
        dither->diffusion->row(gray, dither->padded.data());
        memcpy(out, dither->padded.data(), bytes);
        return 1;
    }
    memset(out, 0, bytes);
    for (int x = 0; x < dither->width; ++x)
        if (gray[x] >= kThresholdWhite) out[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
    return 1;
}

void OneBitDllDitherFree(OneBitDllDither* dither) {
    delete dither;
}
