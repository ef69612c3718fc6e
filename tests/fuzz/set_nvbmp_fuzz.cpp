// SetNvbmp on any count and file list. Three files "a", "b" and "c" in the working folder take
// their contents from the input (a 16-bit length, then that many bytes, each); the rest of the
// input is the ';'-separated list, so names may be missing, empty, repeated or unknown.
#include "fuzz_input.h"
#include "orvelprintsdk.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = getenv("TMPDIR");
    static std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvel_fuzz_nvbmp_XXXXXX";
    if (mkdtemp(&dir[0]) == nullptr || chdir(dir.c_str()) != 0) abort();
    SetDevname(2, "/dev/null", 0);
    return SetInit() == 0 ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const int count = in.argument();
    for (const char* name : {"a", "b", "c"}) {
        size_t length = in.byte();
        length |= static_cast<size_t>(in.byte()) << 8;
        if (length > in.restSize()) length = in.restSize();
        FILE* f = fopen(name, "wb");
        if (f == nullptr) return 0;
        fwrite(in.rest(), 1, length, f);
        fclose(f);
        for (size_t i = 0; i < length; ++i)
            in.byte();
    }
    const std::string list = in.restText();
    SetNvbmp(count, list.c_str());
    return 0;
}
