// Data1PrintPDF417Bmp: the four numbers and the hex text. The first flag byte chooses between
// the rest as text as it stands (odd lengths, characters that are no hex digit) and the rest
// as bytes spelled in hex, which reaches the compaction modes of any data.
#include "data1_check.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const int moduleWidth = in.argument();
    const int height = in.argument();
    const int rows = in.argument();
    const int columns = in.argument();
    const bool spell = in.byte() & 1;
    std::string hex;
    if (spell) {
        static const char kDigits[] = "0123456789ABCDEF";
        for (size_t i = 0; i < in.restSize(); ++i) {
            hex += kDigits[in.rest()[i] >> 4];
            hex += kDigits[in.rest()[i] & 15];
        }
    } else {
        hex = in.restText();
    }
    const int count = Data1PrintPDF417Bmp(moduleWidth, height, rows, columns, 0, hex.c_str());
    CheckHeldItem(count);
    Data1Release();
    return 0;
}
