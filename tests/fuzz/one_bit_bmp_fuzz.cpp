// OneBitBmpConvert on any file: every BMP depth to a 1-bit BMP. The first byte picks the gray
// formula and whether Otsu's method runs, the second the threshold.
#include "conversion_settings.h"
#include "fuzz_input.h"
#include "monobmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFile src("one_bit_bmp_in");
    static FuzzFile dst("one_bit_bmp_out");
    FuzzInput in(data, size);
    const uint8_t choice = in.byte();
    gAlgorithm = static_cast<GrayAlgorithm>(choice % 6);
    gUsedOtsu = (choice >> 3) & 1;
    gThreshHold = in.byte();
    if (!src.write(in.rest(), in.restSize())) return 0;
    OneBitBmpConvert(src.path().c_str(), dst.path().c_str());
    return 0;
}
