// Command-line wrapper over libmonobmp's conversion entry: monobmp_convert SOURCE DESTINATION.
// Exit status 0 when the 1-bit BMP was written, 1 otherwise.
#include "monobmp.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s SOURCE DESTINATION\n", argv[0]);
        return 2;
    }
    return OneBitDllOneBitImgConvet(argv[1], argv[2]) == 1 ? 0 : 1;
}
