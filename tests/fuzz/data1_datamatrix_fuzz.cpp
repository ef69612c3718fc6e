// Data1PrintDataMatrix: any text, small module sizes and the refused ones. A built item holds
// as many bytes as the result says. Module sizes stay small: a legal size of thousands of dots
// makes libdmtx draw gigabytes, which says nothing about the reader.
#include "data1_check.h"
#include "fuzz_input.h"

#include <climits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    static const int kRefused[] = {-1, 0, 1, 6552, INT_MAX, INT_MIN};
    const uint8_t pick = in.byte();
    const int moduleSize = pick < 240 ? pick % 9 : kRefused[pick % 6];
    const std::string text = in.restText();
    CheckHeldItem(Data1PrintDataMatrix(text.c_str(), moduleSize));
    Data1Release();
    return 0;
}
