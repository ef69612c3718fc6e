// QR symbols encoded on the host and built into the printer family's QR module command, the
// same command the SDK sends for a host-encoded QR code, apart from the size byte.
#include "orvelprintdata1.h"
#include "print_buffer.h"
#include "qrencode/qr_encode.h"
#include "qrencode/qr_module_command.h"
#include "raster/byte_order.h"

#include <memory>
#include <vector>

extern "C" int Data1PrintQrcode(const char* text, int sizeValue, int third, int fourth) {
    try {
        if (text == nullptr) throw BuildError{kParameterError};
        // The object holds the whole module matrix and the code-word buffers: not on the stack.
        auto encoder = std::make_unique<CQR_Encode>();
        if (encoder->EncodeData(kQrLevelM, 0, 1, -1, text, 0) == 0)
            throw BuildError{kParameterError};
        QrModuleCommandFields fields;
        fields.random = DrawQrModuleRandom();
        fields.size = LowByte(sizeValue); // any value, unlike the SDK's 1-27 rule
        fields.third = LowByte(third);
        fields.lastOne = fourth == 1;
        const std::vector<unsigned char> command = BuildQrModuleCommand(*encoder, fields);
        if (command.empty()) throw BuildError{kParameterError};
        return ReplacePrintData(command.data(), static_cast<int>(command.size()));
    } catch (...) {
        return -1;
    }
}
