// Command-line wrapper over libmonobmp's conversion entry:
//   monobmp_convert [--dither threshold|floyd-steinberg|floyd-steinberg-rows|atkinson] [--fit DOTS]
//   SOURCE DESTINATION
// --dither picks the 1-bit step (default threshold, with Otsu's method), --fit the fit width
// (default 0, off). Exit status 0 when the 1-bit BMP was written, 1 otherwise, 2 for bad usage.
#include "monobmp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int Usage(const char* program) {
    fprintf(stderr,
            "usage: %s [--dither threshold|floyd-steinberg|floyd-steinberg-rows|atkinson] [--fit "
            "DOTS] SOURCE "
            "DESTINATION\n",
            program);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int i = 1;
    for (; i + 1 < argc && strncmp(argv[i], "--", 2) == 0; i += 2) {
        const char* value = argv[i + 1];
        if (strcmp(argv[i], "--dither") == 0) {
            if (strcmp(value, "threshold") == 0)
                OneBitDllsetDitherMethod(DitherThreshold);
            else if (strcmp(value, "floyd-steinberg") == 0)
                OneBitDllsetDitherMethod(DitherFloydSteinberg);
            else if (strcmp(value, "floyd-steinberg-rows") == 0)
                OneBitDllsetDitherMethod(DitherFloydSteinbergRows);
            else if (strcmp(value, "atkinson") == 0)
                OneBitDllsetDitherMethod(DitherAtkinson);
            else
                return Usage(argv[0]);
        } else if (strcmp(argv[i], "--fit") == 0) {
            char* end = nullptr;
            const unsigned long dots = strtoul(value, &end, 10);
            if (*value == '\0' || *end != '\0' || dots > 0xFFFFFFFFul) return Usage(argv[0]);
            OneBitDllsetFitWidth(static_cast<unsigned>(dots));
        } else {
            return Usage(argv[0]);
        }
    }
    if (argc - i != 2) return Usage(argv[0]);
    return OneBitDllOneBitImgConvet(argv[i], argv[i + 1]) == 1 ? 0 : 1;
}
