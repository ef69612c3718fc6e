// The conversion chain: probe the type, make a 24-bit (or gray 8-bit) BMP from a JPEG or PNG
// in the working directory, binarise it into the destination, remove the intermediate file.
#include "conversion_settings.h"

#include <cstdio>

namespace {

constexpr const char* kJpegIntermediate = "testjpg_Middle.bmp";
constexpr const char* kPngIntermediate = "testPNG_Middle.bmp";

int BinariseIntermediate(const char* intermediate, const char* dst) {
    int result = OneBitBmpConvert(intermediate, dst);
    remove(intermediate);
    return result == 1 ? 1 : 0;
}

} // namespace

int OneBitImgConvet(const char* src, const char* dst) {
    if (src == nullptr || dst == nullptr) return 0;
    switch (ImageType(src)) {
    case 0: {
        int decoded = switch_jpeg_picture(src, kJpegIntermediate);
        if (decoded != 0) {
            remove(kJpegIntermediate); // a refused or corrupt source may leave a partial file
            return 0;
        }
        return BinariseIntermediate(kJpegIntermediate, dst);
    }
    case 1: {
        char intermediate[] = "testPNG_Middle.bmp";
        int decoded = switch_png_picture(const_cast<char*>(src), intermediate);
        if (decoded != 0) {
            remove(kPngIntermediate);
            return 0;
        }
        return BinariseIntermediate(kPngIntermediate, dst);
    }
    case 2:
        return OneBitBmpConvert(src, dst) == 1 ? 1 : 0;
    default:
        return 0;
    }
}

extern "C" int OneBitDllOneBitImgConvet(const char* src, const char* dst) {
    try {
        return OneBitImgConvet(src, dst);
    } catch (...) {
        return 0;
    }
}
