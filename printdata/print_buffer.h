// The print data buffer: the one built item of the library, its byte count and its hexadecimal
// view, and the helpers every builder uses to replace the held item with finished bytes.
#ifndef ORVEL_PRINTDATA_PRINT_BUFFER_H
#define ORVEL_PRINTDATA_PRINT_BUFFER_H

extern unsigned char* m_cPrintDataBuffer1; // command bytes of the held item
extern char* m_cPrintDataBuffer2;          // room for their hexadecimal text (2 per byte)
extern int m_nPrintDataSize;               // size of the held buffer; <= 0: nothing held
extern int m_nFunSize;                     // byte count of the last build

// Replaces the held item with count bytes that the builder then writes in full, and returns
// the buffer; null as ReplacePrintData fails.
unsigned char* ReservePrintData(int count);

// Replaces the held item with count bytes copied from bytes and returns count; -1 when
// count <= 0 (the held item untouched) or the buffers cannot be allocated (nothing held).
int ReplacePrintData(const unsigned char* bytes, int count);

#endif
