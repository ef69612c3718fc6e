// OneBitBmpConvert on any file: every BMP depth to a 1-bit BMP. The first two bytes pick the
// settings: gray formula, Otsu's method, threshold or dithering, fit width, threshold
// (conversion_choice.h).
#include "conversion_choice.h"
#include "monobmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFile src("one_bit_bmp_in");
    static FuzzFile dst("one_bit_bmp_out");
    FuzzInput in(data, size);
    ApplyConversionChoice(in);
    if (!src.write(in.rest(), in.restSize())) return 0;
    OneBitBmpConvert(src.path().c_str(), dst.path().c_str());
    return 0;
}
