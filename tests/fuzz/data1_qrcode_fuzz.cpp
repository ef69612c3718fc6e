// Data1PrintQrcode: any text and the three numbers. A built item holds as many bytes as the
// result says.
#include "data1_check.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const int sizeValue = in.argument();
    const int third = in.argument();
    const int fourth = in.argument();
    const std::string text = in.restText();
    CheckHeldItem(Data1PrintQrcode(text.c_str(), sizeValue, third, fourth));
    Data1Release();
    return 0;
}
