// OneBitDllOneBitImgConvet on any file: JPEG, PNG and BMP sources through the whole chain. The
// first two bytes pick the settings: gray formula, Otsu's method, threshold or dithering, fit
// width, threshold (conversion_choice.h).
// The intermediate files land in a folder of this process, which becomes the working folder.
//
// A few header bytes may declare a picture of gigabytes; the library refuses those from the
// header by its pixel limit. The limit is lowered here to 4 million pixels (12 MB of
// intermediate rows at most), so that every input is quick and the run covers the decoders
// rather than the disk.
#include "conversion_choice.h"
#include "monobmp.h"

namespace {

constexpr uint64_t kPixelLimit = 1 << 22;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    OneBitDllsetMaxImagePixels(kPixelLimit);
    return EnterOwnFolder("image_convert") ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFile src("image_convert_in");
    static FuzzFile dst("image_convert_out");
    FuzzInput in(data, size);
    ApplyConversionChoice(in);
    if (!src.write(in.rest(), in.restSize())) return 0;
    OneBitDllOneBitImgConvet(src.path().c_str(), dst.path().c_str());
    return 0;
}
