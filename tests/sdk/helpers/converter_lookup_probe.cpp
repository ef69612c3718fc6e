// Loads a copy of the SDK from another folder and prints a picture through it, so that the
// copy looks for the converter library beside itself: converter_lookup_probe SDK_COPY PICTURE.
// Prints the SDK's own output, then "result=<n>".
#include <cstdio>
#include <dlfcn.h>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    void* copy = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (copy == nullptr) return 3;
    auto printImage = reinterpret_cast<int (*)(const char*)>(dlsym(copy, "PrintDiskimgfile"));
    if (printImage == nullptr) return 4;
    int result = printImage(argv[2]);
    printf("\nresult=%d\n", result);
    dlclose(copy);
    return 0;
}
