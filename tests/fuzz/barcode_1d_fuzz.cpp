// Print1Dbar: the four settings, the type and the data, on a device-file link to /dev/null.
#include "fuzz_input.h"
#include "orvelprintsdk.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetDevname(2, "/dev/null", 0);
    return SetInit() == 0 ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const int width = in.argument();
    const int height = in.argument();
    const int hriFont = in.argument();
    const int hriPosition = in.argument();
    const int type = in.signedByte();
    const std::string text = in.restText();
    Print1Dbar(width, height, hriFont, hriPosition, type, text.c_str());
    return 0;
}
