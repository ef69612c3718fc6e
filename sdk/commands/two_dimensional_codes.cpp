// Two-dimensional codes: PDF417 and QR drawn by the printer from the text, and QR encoded on
// the host and sent as module rows in the QR module command.
#include "commands/command_send.h"
#include "connection/c_boundary.h"
#include "connection/link_state.h"
#include "orvelprintsdk.h"
#include "qrencode/qr_encode.h"
#include "qrencode/qr_module_command.h"
#include "raster/byte_order.h"

#include <cstring>
#include <new>
#include <vector>

CQR_Encode* pQR_Encode = nullptr;

namespace {

// The second PDF417 command is assembled in 128 bytes: six of header, then the text.
constexpr int kPdf417CommandSize = 128;
constexpr int kPdf417HeaderSize = 6;
constexpr int kPdf417MaxText = kPdf417CommandSize - kPdf417HeaderSize;

constexpr int kQrcodeMaxSizeValue = 27;
constexpr int kQrcodeIIMaxSize = 16;
constexpr unsigned char kQrcodeIIDefaultSize = 0x05;

unsigned char Pdf417Width(int width) {
    return static_cast<unsigned char>(width >= 2 && width <= 6 ? width : 2);
}

unsigned char QrcodeSizeValue(int value) {
    return static_cast<unsigned char>(value >= 1 && value <= kQrcodeMaxSizeValue ? value : 0);
}

// Encodes text at level M with automatic version and mask; the command, or nothing when the
// text is empty or fits no version.
std::vector<unsigned char> EncodeQrModuleCommand(const char* text, int sizeValue, int third,
                                                 int fourth) {
    std::vector<unsigned char> command;
    if (pQR_Encode->EncodeData(kQrLevelM, 0, 1, -1, text, 0) == 0) return command;
    QrModuleCommandFields fields;
    fields.random = DrawQrModuleRandom();
    fields.size = QrcodeSizeValue(sizeValue);
    fields.third = LowByte(third);
    fields.lastOne = fourth == 1;
    return BuildQrModuleCommand(*pQR_Encode, fields);
}

// The encoder in pQR_Encode for one command, while the shared work area lock is held: null when it
// cannot be had, and deleted again on every path, a thrown exception included.
class SharedEncoder {
  public:
    SharedEncoder() { pQR_Encode = new (std::nothrow) CQR_Encode; }
    ~SharedEncoder() {
        delete pQR_Encode;
        pQR_Encode = nullptr;
    }
    SharedEncoder(const SharedEncoder&) = delete;
    SharedEncoder& operator=(const SharedEncoder&) = delete;
};

} // namespace

int PrintPdf417(int width, int height, int first, int second, const char* text) {
    if (text == nullptr) return 1;
    const size_t textLength = std::strlen(text);
    if (textLength > static_cast<size_t>(kPdf417MaxText)) return 1;
    return Guarded(1, [&] {
        ApiLock lock;
        const unsigned char settings[] = {0x1D, 0x77, Pdf417Width(width),
                                          0x1D, 0x68, LowByte(height)};
        WriteCommand(settings, sizeof(settings));

        unsigned char command[kPdf417CommandSize] = {0x1D,
                                                     0x6B,
                                                     0x4C,
                                                     LowByte(first),
                                                     LowByte(second),
                                                     static_cast<unsigned char>(textLength)};
        std::memcpy(command + kPdf417HeaderSize, text, textLength);
        return WriteCommand(command, kPdf417HeaderSize + static_cast<int>(textLength));
    });
}

int PrintQrcodeII(const char* data, int length, int size) {
    const int count = LowByte(length);
    if (length < 0 || (data == nullptr && count > 0)) return 1;
    return Guarded(1, [&] {
        const unsigned char s = size >= 1 && size <= kQrcodeIIMaxSize
                                    ? static_cast<unsigned char>(size)
                                    : kQrcodeIIDefaultSize;
        const unsigned char head[] = {0x13, 0x50, 0x48, 0x01, 0x01, 0x13,          0x50, 0x48,
                                      0x02, 0x01, 0x13, 0x50, 0x48, 0x03,          s,    0x13,
                                      0x50, 0x48, 0x04, 0x01, 0x00, LowByte(count)};
        const unsigned char tail[] = {0x13, 0x50, 0x48, 0x05};
        std::vector<unsigned char> command(sizeof(head) + count + sizeof(tail));
        std::memcpy(command.data(), head, sizeof(head));
        if (count > 0) std::memcpy(command.data() + sizeof(head), data, count);
        std::memcpy(command.data() + sizeof(head) + count, tail, sizeof(tail));
        return SendCommand(command);
    });
}

int PrintRemainQR(void) {
    return SendCommand({0x13, 0x0C});
}

int PrintQrcode(const char* text, int sizeValue, int third, int fourth) {
    return Guarded(1, [&] {
        ApiLock lock;
        std::vector<unsigned char> command;
        {
            std::lock_guard<std::mutex> area(SharedWorkAreaLock()); // pQR_Encode
            const SharedEncoder encoder;
            if (pQR_Encode == nullptr) return 1;
            command = EncodeQrModuleCommand(text, sizeValue, third, fourth);
        }
        return command.empty() ? 1 : WriteCommand(command);
    });
}
