// The SDK's BMP reader on any file: PrintDiskbmpfile on a device-file link to /dev/null, and
// GetBMPBuffer, whose count must match the sizes it reports and fit its 65536-byte buffer.
#include "fuzz_input.h"
#include "orvelprintsdk.h"

#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetDevname(2, "/dev/null", 0);
    return SetInit() == 0 ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFile file("sdk_bmp");
    if (!file.write(data, size)) return 0;
    PrintDiskbmpfile(file.path().c_str());
    std::vector<unsigned char> columns(65536);
    int widthBytes = -7, heightUnits = -7;
    const int count = GetBMPBuffer(file.mutablePath(), &widthBytes, &heightUnits, columns.data());
    if (count >= 0 && (count != 8 * widthBytes * heightUnits || count > 65536)) __builtin_trap();
    if (count < 0 && (widthBytes != -7 || heightUnits != -7)) __builtin_trap();
    return 0;
}
