// What every print data builder promises about the item it built.
#ifndef ORVEL_FUZZ_DATA1_CHECK_H
#define ORVEL_FUZZ_DATA1_CHECK_H

#include "orvelprintdata1.h"

// For a positive count: both views exist, every promised byte can be read, and the hex view
// spells the bytes. Traps otherwise.
inline void CheckHeldItem(int count) {
    if (count <= 0) return;
    const unsigned char* bytes = Data1GetPrintDataL();
    const char* text = Data1GetPrintDataA();
    if (bytes == nullptr || text == nullptr) __builtin_trap();
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < count; ++i)
        if (text[2 * i] != kDigits[bytes[i] >> 4] || text[2 * i + 1] != kDigits[bytes[i] & 15])
            __builtin_trap();
}

#endif
