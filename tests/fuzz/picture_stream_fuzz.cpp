// libmonobmp's streaming path on any file: OneBitDllPictureRows (and, for every fourth input,
// OneBitDllPictureToBmp) on JPEG, PNG and BMP sources, and OneBitDllPixelsRows on the bytes as
// pixels. The first byte picks the method (bits 0-1), the fit width (bits 2-3: off, 1, 7 or 40
// dots, so that the small seeds are scaled), the gray formula (bits 4-6) and whether a BMP is
// written too (bit 7); the second the pixels' layout and width. The rows must come top first,
// each of one width and height, and the result must be one of the named causes.
//
// The pixel limit is lowered to 4 million pixels, as for the chain, so that every input is
// quick and the run covers the decoders rather than memory.
#include "fuzz_input.h"
#include "monobmp.h"

#include <cstdlib>

namespace {

constexpr uint64_t kPixelLimit = 1 << 22;

struct Seen {
    int rows = 0, width = -1, height = -1;
};

// Every row in order, of the size the first announced, and its unused low bits 0.
int CheckRow(void* context, const unsigned char* dots, int row, int width, int height) {
    Seen* seen = static_cast<Seen*>(context);
    if (seen->width < 0) seen->width = width, seen->height = height;
    if (row != seen->rows++ || width != seen->width || height != seen->height || width < 1 ||
        row >= height)
        abort();
    if (width % 8 != 0 && (dots[width / 8] & (0xFF >> (width % 8))) != 0) abort();
    return 1;
}

void CheckResult(int result, const Seen& seen) {
    if (result != OneBitDllPictureDone && (result > -1 || result < -10)) abort();
    if (result == OneBitDllPictureDone && seen.rows != seen.height) abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    OneBitDllsetMaxImagePixels(kPixelLimit);
    return EnterOwnFolder("picture_stream") ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const unsigned kFitWidths[4] = {0, 1, 7, 40};
    static FuzzFile src("picture_stream_in");
    static FuzzFile dst("picture_stream_out");
    FuzzInput in(data, size);
    const uint8_t choice = in.byte(), layout = in.byte();
    const int method = choice & 3;
    const unsigned fit = kFitWidths[(choice >> 2) & 3];
    setGrayAlgorithm(static_cast<GrayAlgorithm>((choice >> 4) & 7));
    if (!src.write(in.rest(), in.restSize())) return 0;

    Seen seen;
    CheckResult(OneBitDllPictureRows(src.path().c_str(), method, fit, CheckRow, &seen), seen);
    if (choice & 0x80) {
        const int result =
            OneBitDllPictureToBmp(src.path().c_str(), dst.path().c_str(), method, fit);
        if (result != OneBitDllPictureDone && (result > -1 || result < -10)) abort();
    }

    // The same bytes as pixels: gray, RGB or RGBA rows of 1 to 64 pixels, a row's fill after.
    static const int kFormats[3] = {OneBitDllPixelsGray, OneBitDllPixelsRgb, OneBitDllPixelsRgba};
    const int format = kFormats[layout % 3];
    const int width = 1 + (layout >> 2) % 64;
    const size_t stride = static_cast<size_t>(width) * format + (layout & 3);
    const int height = static_cast<int>(in.restSize() / stride);
    if (height > 0) {
        Seen pixels;
        CheckResult(OneBitDllPixelsRows(in.rest(), width, height, stride, format, method, fit,
                                        CheckRow, &pixels),
                    pixels);
    }
    return 0;
}
