// The print data buffer: the one built item of the library, its byte count and its hexadecimal
// view, and the helpers every builder uses to replace the held item with finished bytes.
#ifndef ORVEL_PRINTDATA_PRINT_BUFFER_H
#define ORVEL_PRINTDATA_PRINT_BUFFER_H

extern unsigned char* m_cPrintDataBuffer1; // command bytes of the held item
extern char* m_cPrintDataBuffer2;          // room for their hexadecimal text (2 per byte)
extern int m_nPrintDataSize;               // size of the held buffer; <= 0: nothing held
extern int m_nFunSize;                     // byte count of the last build

// The three internal failure texts. A builder raises BuildError with one of them and catches
// it itself; callers only see the failure result. The texts are never printed.
extern const char* const kParameterError; // "Parameter error!": an argument or file is unusable
extern const char* const kBufferTooSmall; // "Buffer too small!": no buffer for the computed size
extern const char* const kDataError;      // "Data error.": hex data text of odd length

struct BuildError {
    const char* text;
};

// Replaces the held item with count bytes that the builder then writes in full, and returns
// the buffer. Throws as ReplacePrintData.
unsigned char* ReservePrintData(int count);

// Replaces the held item with count bytes copied from bytes and returns count. Throws
// BuildError(kBufferTooSmall) when count <= 0 or the buffers cannot be allocated; a negative
// count leaves the held item untouched, an allocation failure leaves nothing held.
int ReplacePrintData(const unsigned char* bytes, int count);

#endif
