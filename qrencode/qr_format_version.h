// The 18-bit version word and the 15-bit format word (after its XOR mask) as placed in the
// symbol, bit 0 the least significant.
#ifndef ORVEL_QRENCODE_QR_FORMAT_VERSION_H
#define ORVEL_QRENCODE_QR_FORMAT_VERSION_H

int QrVersionWord(int version);
int QrFormatWord(int level, int mask);

#endif
