// OneBitDllOneBitImgConvet on any file: JPEG, PNG and BMP sources through the whole chain. The
// first byte picks the gray formula and whether Otsu's method runs, the second the threshold.
// The intermediate files land in a folder of this process, which becomes the working folder.
//
// A few header bytes may declare a picture of gigabytes (65500 x 65500 dots), which the chain
// then decodes and writes out in full: that is the library's design, not a fault the fuzzer
// should stop at. So files this process writes are limited to 32 MB (a longer intermediate
// file fails its write and is refused as too short), and PNGs declaring more than 16 million
// pixels, which libpng would decode into memory at once, are skipped.
#include "conversion_settings.h"
#include "fuzz_input.h"
#include "monobmp.h"

#include <csignal>
#include <cstring>
#include <sys/resource.h>

namespace {

constexpr rlim_t kFileLimit = 32 << 20;
constexpr uint64_t kPngPixelLimit = 1 << 24;

bool HugePng(const uint8_t* data, size_t size) {
    static const uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 24 || memcmp(data, kSignature, sizeof kSignature) != 0) return false;
    auto be32 = [&](size_t at) {
        return uint64_t{data[at]} << 24 | data[at + 1] << 16 | data[at + 2] << 8 | data[at + 3];
    };
    return be32(16) * be32(20) > kPngPixelLimit; // IHDR width and height
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const rlimit limit{kFileLimit, kFileLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
    return EnterOwnFolder("image_convert") ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An over-long write fails instead of ending the process (set here: libFuzzer installs its
    // own handler after LLVMFuzzerInitialize).
    static const bool ignored = signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
    (void)ignored;
    static FuzzFile src("image_convert_in");
    static FuzzFile dst("image_convert_out");
    FuzzInput in(data, size);
    const uint8_t choice = in.byte();
    gAlgorithm = static_cast<GrayAlgorithm>(choice % 6);
    gUsedOtsu = (choice >> 3) & 1;
    gThreshHold = in.byte();
    if (HugePng(in.rest(), in.restSize()) || !src.write(in.rest(), in.restSize())) return 0;
    OneBitDllOneBitImgConvet(src.path().c_str(), dst.path().c_str());
    return 0;
}
