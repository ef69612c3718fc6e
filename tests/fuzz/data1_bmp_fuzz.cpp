// Data1PrintDiskbmpfile on any file. A built item holds as many bytes as the result says.
#include "data1_check.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFile file("data1_bmp");
    if (!file.write(data, size)) return 0;
    const int count = Data1PrintDiskbmpfile(file.path().c_str());
    if (count > 1) CheckHeldItem(count); // 1 means refused
    Data1Release();
    return 0;
}
