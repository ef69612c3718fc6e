/*
 * Turns a finished symbol matrix into the masked module command and reads such bytes back.
 * BuildQrModuleCommand sizes a buffer and hands it to WriteQrModuleCommand, which masks the
 * header, packs the modules row by row and masks one data byte in ten. ParseQrModuleCommand checks
 * the framing before it touches the result, then undoes both masks. Writer and parser share
 * IsSymbolSize and IsMaskedDataByte, so a change to either rule reaches both sides.
 */
#include "qrencode/qr_module_command.h"

#include "qrencode/qr_encode.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr unsigned char kCommandFirst = 0x13;
constexpr unsigned char kCommandSecond = 0x52;

bool IsSymbolSize(int size) {
    return size >= 21 && size <= kQrMaxModuleSize && (size - 17) % 4 == 0;
}

bool IsMaskedDataByte(int dataIndex, unsigned char random) {
    // With random 27 the remainder is 7, so data bytes 7, 17, 27 and so on are masked; the index
    // runs on across row ends.
    return dataIndex % kQrModuleMaskPeriod == random % kQrModuleMaskPeriod;
}

} // namespace

unsigned char DrawQrModuleRandom() {
    // The remainder stops at 254, so 0xFF, which ParseQrModuleCommand rejects, is never drawn.
    return static_cast<unsigned char>(std::rand() % 255);
}

int WriteQrModuleCommand(const CQR_Encode& encoder, const QrModuleCommandFields& fields,
                         unsigned char* out, int capacity) {
    const int size = encoder.m_iSymbolSize;
    if (!IsSymbolSize(size) || out == nullptr) return -1;
    const int rowBytes = QrModuleRowBytes(size);
    const int length = QrModuleCommandLength(size);
    if (capacity < length) return -1;

    out[0] = kCommandFirst;
    out[1] = kCommandSecond;
    out[2] = fields.random;
    out[3] = fields.size ^ kQrModuleHeaderMask;
    // Size 21 gives 3 row bytes and width 24; the largest QR size, 177, gives 23 and 184, which
    // still fits one byte.
    out[4] = static_cast<unsigned char>((8 * rowBytes) & 0xFF) ^ kQrModuleHeaderMask;
    out[5] = static_cast<unsigned char>(size) ^ kQrModuleHeaderMask;
    out[6] = fields.third ^ kQrModuleHeaderMask;

    unsigned char* data = out + kQrModuleHeaderSize;
    for (int y = 0; y < size; ++y)
        for (int k = 0; k < rowBytes; ++k) {
            unsigned char packed = 0;
            for (int b = 0; b < 8; ++b) {
                const int x = 8 * k + b;
                // The matrix is indexed column first, so x picks the column. The size test also
                // stops reads past the symbol in a row's last byte.
                if (x < size && encoder.m_byMatrix[x][y]) packed |= 0x80 >> b;
            }
            const int index = y * rowBytes + k;
            if (IsMaskedDataByte(index, fields.random)) packed ^= kQrModuleDataMask;
            data[index] = packed;
        }
    out[length - 1] = fields.lastOne ? 0x01 : 0x00;
    return length;
}

std::vector<unsigned char> BuildQrModuleCommand(const CQR_Encode& encoder,
                                                const QrModuleCommandFields& fields) {
    if (!IsSymbolSize(encoder.m_iSymbolSize)) return {};
    // The exact length is allocated, so the writer's capacity test passes.
    std::vector<unsigned char> command(QrModuleCommandLength(encoder.m_iSymbolSize));
    WriteQrModuleCommand(encoder, fields, command.data(), static_cast<int>(command.size()));
    return command;
}

bool ParseQrModuleCommand(const unsigned char* bytes, int length, QrModuleCommand* command) {
    if (bytes == nullptr || command == nullptr || length < kQrModuleHeaderSize + 1) return false;
    if (bytes[0] != kCommandFirst || bytes[1] != kCommandSecond || bytes[2] == 0xFF) return false;
    const int size = bytes[5] ^ kQrModuleHeaderMask;
    if (!IsSymbolSize(size) || length != QrModuleCommandLength(size)) return false;
    const int rowBytes = QrModuleRowBytes(size);
    const int width = bytes[4] ^ kQrModuleHeaderMask;
    const unsigned char last = bytes[length - 1];
    if (width != 8 * rowBytes || last > 1) return false;

    command->fields.random = bytes[2];
    command->fields.size = bytes[3] ^ kQrModuleHeaderMask;
    command->fields.third = bytes[6] ^ kQrModuleHeaderMask;
    command->fields.lastOne = last == 1;
    command->width = width;
    command->symbolSize = size;
    command->rows.assign(bytes + kQrModuleHeaderSize, bytes + length - 1);
    // XOR undoes itself, so the same index test and mask restore the packed rows.
    for (int index = 0; index < size * rowBytes; ++index)
        if (IsMaskedDataByte(index, command->fields.random))
            command->rows[index] ^= kQrModuleDataMask;
    return true;
}
