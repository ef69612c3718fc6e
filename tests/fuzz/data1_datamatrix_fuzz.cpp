// Data1PrintDataMatrix: any text, small module sizes, and the large and refused ones, which
// must be refused before libdmtx draws anything. A built item holds as many bytes as the result
// says.
#include "data1_check.h"
#include "fuzz_input.h"

#include <climits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    static const int kEdges[] = {-1, 0, 1, 55, 56, 6551, INT_MAX, INT_MIN};
    const uint8_t pick = in.byte();
    const int moduleSize = pick < 240 ? pick % 9 : kEdges[pick % 8];
    const std::string text = in.restText();
    CheckHeldItem(Data1PrintDataMatrix(text.c_str(), moduleSize));
    Data1Release();
    return 0;
}
