// ImageType on any file: one of its four answers, whatever the first and last bytes.
#include "fuzz_input.h"
#include "monobmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFile file("image_type");
    if (!file.write(data, size)) return 0;
    const int type = ImageType(file.path().c_str());
    if (type < 0 || type > 3) __builtin_trap();
    return 0;
}
