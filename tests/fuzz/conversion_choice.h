// The conversion settings a fuzz input picks with its first two bytes: the gray formula and
// whether Otsu's method runs, then the threshold.
#ifndef ORVEL_FUZZ_CONVERSION_CHOICE_H
#define ORVEL_FUZZ_CONVERSION_CHOICE_H

#include "conversion_settings.h"
#include "fuzz_input.h"

inline void ApplyConversionChoice(FuzzInput& in) {
    const uint8_t choice = in.byte();
    gAlgorithm = static_cast<GrayAlgorithm>(choice % 6);
    gUsedOtsu = (choice >> 3) & 1;
    gThreshHold = in.byte();
}

#endif
