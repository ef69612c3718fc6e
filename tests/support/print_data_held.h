// The item the print data library holds, as the tests compare it.
#ifndef ORVEL_TESTS_PRINT_DATA_HELD_H
#define ORVEL_TESTS_PRINT_DATA_HELD_H

#include "escpos_bytes.h"
#include "orvelprintdata1.h"

// The first count bytes of the held item (count as the builder's result gave it).
inline Bytes Held(int count) {
    const unsigned char* data = Data1GetPrintDataL();
    return Bytes(data, data + count);
}

#endif
