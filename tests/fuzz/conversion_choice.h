// The conversion settings a fuzz input picks with its first two bytes. The first: bits 0-2 the
// gray formula, bit 3 whether Otsu's method runs, bits 4-5 the 1-bit step (threshold,
// Floyd-Steinberg serpentine, Atkinson, Floyd-Steinberg rows left to right), bits 6-7 the fit
// width (off, or 1, 7 or 40 dots, so that the small seed pictures are scaled). The second: the
// threshold.
#ifndef ORVEL_FUZZ_CONVERSION_CHOICE_H
#define ORVEL_FUZZ_CONVERSION_CHOICE_H

#include "conversion_settings.h"
#include "fuzz_input.h"

inline void ApplyConversionChoice(FuzzInput& in) {
    static const uint32_t kFitWidths[4] = {0, 1, 7, 40};
    const uint8_t choice = in.byte();
    gAlgorithm = static_cast<GrayAlgorithm>(choice % 6);
    gUsedOtsu = (choice >> 3) & 1;
    gDitherMethod = static_cast<DitherMethod>((choice >> 4) & 3);
    gFitWidth = kFitWidths[choice >> 6];
    gThreshHold = in.byte();
}

#endif
