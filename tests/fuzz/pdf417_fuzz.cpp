// Data1PrintPDF417Bmp: the four numbers and the hex text. The first flag byte chooses between
// the rest as text as it stands (odd lengths, characters that are no hex digit) and the rest
// as bytes spelled in hex, which reaches the compaction modes of any data.
#include "fuzz_input.h"
#include "orvelprintdata1.h"

#include <cstring>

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
    if (count > 0) {
        const unsigned char* bytes = Data1GetPrintDataL();
        const char* text = Data1GetPrintDataA();
        if (bytes == nullptr || text == nullptr) __builtin_trap();
        // Every byte the result promises, in both views, and the views agree.
        static const char kDigits[] = "0123456789ABCDEF";
        for (int i = 0; i < count; ++i)
            if (text[2 * i] != kDigits[bytes[i] >> 4] || text[2 * i + 1] != kDigits[bytes[i] & 15])
                __builtin_trap();
    }
    Data1Release();
    return 0;
}
