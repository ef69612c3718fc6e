// Data1SetNvbmp on any count and file list: the files "a", "b" and "c" take their contents from
// the input, the rest of the input is the ';'-separated list. A built item holds as many bytes
// as the result says, in both views.
#include "data1_check.h"
#include "fuzz_input.h"
#include "orvelprintdata1.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return EnterOwnFolder("data1_set_nvbmp") ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const int count = in.argument();
    if (!WriteNamedFiles(in)) return 0;
    const std::string list = in.restText();
    CheckHeldItem(Data1SetNvbmp(count, list.c_str()));
    Data1Release();
    return 0;
}
