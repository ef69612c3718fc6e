// SetNvbmp on any count and file list, on a device-file link to /dev/null. The files "a", "b"
// and "c" take their contents from the input; the rest of the input is the ';'-separated list,
// so names may be missing, empty, repeated or unknown.
#include "fuzz_input.h"
#include "orvelprintsdk.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!EnterOwnFolder("set_nvbmp")) abort();
    SetDevname(2, "/dev/null", 0);
    return SetInit() == 0 ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const int count = in.argument();
    if (!WriteNamedFiles(in)) return 0;
    const std::string list = in.restText();
    SetNvbmp(count, list.c_str());
    return 0;
}
