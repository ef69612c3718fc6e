// Runs the resize command from argv[1] to argv[2] with the settings at their initial values, so
// that it holds its dialogue on this process's standard streams. Exit status: its result.
#include "monobmp.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    return BmpResize(argv[1], argv[2]);
}
