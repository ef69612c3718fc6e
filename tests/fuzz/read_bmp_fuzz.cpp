// readBMP on any file; a picture it accepts is written back and packed to 1 and 8 bits.
#include "fuzz_input.h"
#include "monobmp.h"

#include <cstdlib>
#include <vector>

namespace {

tagBITMAPINFO* Record() {
    // Allocated once and reused for later inputs; calloc leaves both header pointers null, so the
    // first release is harmless even if the read set neither.
    static tagBITMAPINFO* rec = static_cast<tagBITMAPINFO*>(calloc(1, sizeof(tagBITMAPINFO)));
    return rec;
}

// Nulling the pointers keeps the shared record from having the same blocks freed twice when a
// later read fails early.
void ReleaseHeaders(tagBITMAPINFO* rec) {
    free(rec->fileHeader);
    free(rec->infoHeader);
    rec->fileHeader = nullptr;
    rec->infoHeader = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzFile in("read_bmp_in");
    static FuzzFile out("read_bmp_out");
    tagBITMAPINFO* rec = Record();
    if (rec == nullptr || !in.write(data, size)) return 0;
    if (readBMP(rec, in.mutablePath()) == 0 && rec->infoHeader != nullptr) {
        const BmpRecordInfoHeader& info = *rec->infoHeader;
        const unsigned depth = info.biBitCount;
        // A 16-bit file is also accepted, but only its headers are read, so it has no pixels to
        // pack.
        if (depth == 1 || depth == 8 || depth == 24 || depth == 32) {
            savePicture(rec, out.mutablePath());
            const size_t w = static_cast<size_t>(info.biWidth);
            const size_t h = static_cast<size_t>(info.biHeight);
            // Sized for 8-bit rows padded to 4 bytes: width 5 gives 71 / 32 * 4 = 8. The extra
            // byte keeps the buffer non-empty for a zero width or height.
            std::vector<char> packed(h * ((8 * w + 31) / 32 * 4) + 1);
            adJustRGBby1ImageData(rec, packed.data());
            adJustRGBby8ImageData(rec, packed.data());
        }
    }
    ReleaseHeaders(rec);
    return 0;
}
