// CQR_Encode::EncodeData with any level, version, extension flag, mask and data (taken whole,
// zero bytes included, or up to its first zero byte). A symbol it accepts must have the size of
// its version and plain 0/1 modules inside, nothing outside.
#include "fuzz_input.h"
#include "qrencode/qr_encode.h"

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const int level = in.argument();
    const int version = in.argument();
    const int autoExtent = in.byte() & 1;
    const int mask = in.argument();
    const bool whole = in.byte() & 1;
    const std::string text = in.restText();
    auto encoder = std::make_unique<CQR_Encode>();
    if (!encoder->EncodeData(level, version, autoExtent, mask, text.c_str(),
                             whole ? static_cast<int>(text.size()) : 0))
        return 0;
    const int side = encoder->m_iSymbolSize;
    if (encoder->m_iVersion < 1 || encoder->m_iVersion > 40 ||
        side != encoder->m_iVersion * 4 + 17 ||
        (version > 0 && !autoExtent && encoder->m_iVersion != version))
        __builtin_trap();
    for (int x = 0; x < kQrMaxModuleSize; ++x)
        for (int y = 0; y < kQrMaxModuleSize; ++y) {
            const unsigned char m = encoder->m_byMatrix[x][y];
            if (m > 1 || (m == 1 && (x >= side || y >= side))) __builtin_trap();
        }
    return 0;
}
