// QR symbols encoded on the host and built into the printer family's QR module command, the
// same command the SDK sends for a host-encoded QR code, apart from the size byte.
#include "c_boundary.h"
#include "orvelprintdata1.h"
#include "print_buffer.h"
#include "qrencode/qr_encode.h"
#include "qrencode/qr_module_command.h"
#include "raster/byte_order.h"

#include <memory>
#include <vector>

extern "C" int Data1PrintQrcode(const char* text, int sizeValue, int third, int fourth) {
    return GuardedBuild([&] {
        if (text == nullptr) return kBuildFailed;
        // The object holds the whole module matrix and the code-word buffers: not on the stack.
        auto encoder = std::make_unique<CQR_Encode>();
        if (encoder->EncodeData(kQrLevelM, 0, 1, -1, text, 0) == 0) return kBuildFailed;
        QrModuleCommandFields fields;
        fields.random = DrawQrModuleRandom();
        fields.size = LowByte(sizeValue); // any value, unlike the SDK's 1-27 rule
        fields.third = LowByte(third);
        fields.lastOne = fourth == 1;
        const std::vector<unsigned char> command = BuildQrModuleCommand(*encoder, fields);
        if (command.empty()) return kBuildFailed;
        return ReplacePrintData(command.data(), static_cast<int>(command.size()));
    });
}
