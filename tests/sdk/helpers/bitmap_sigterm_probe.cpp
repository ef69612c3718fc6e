// Prints one BMP file to a device file, then sends itself SIGTERM and reports that it lived
// on: from the first bitmap print the process ignores SIGTERM.
#include "orvelprintsdk.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    SetDevname(2, argv[2], 0);
    if (SetInit() != 0) return 3;
    if (PrintDiskbmpfile(argv[1]) != 0) return 4;
    kill(getpid(), SIGTERM);
    printf("alive\n");
    SetClose();
    return 0;
}
