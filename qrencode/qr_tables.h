// Read-only tables of the QR encoder, identical in both libraries.
#ifndef ORVEL_QRENCODE_QR_TABLES_H
#define ORVEL_QRENCODE_QR_TABLES_H

// Fields of one QR_VersonInfo record.
enum QrVersionField {
    kQrVerNumber = 0,
    kQrVerTotalWords = 1,
    kQrVerDataWords = 2,  // + level
    kQrVerAlignCount = 6, // alignment centres other than 6
    kQrVerAlignFirst = 7, // ... up to six coordinates, ascending
    kQrVerBlock1 = 13,    // + 3 * level: count, total codewords, data codewords
    kQrVerBlock2 = 25,    // + 3 * level: the same for the second kind (count 0 if none)
    kQrVerFieldCount = 37,
};

// Indexed by version 1-40; record 0 is all zero.
extern const int QR_VersonInfo[41][kQrVerFieldCount];

// GF(256) with x^8 + x^4 + x^3 + x^2 + 1: antilogarithms (byExpToInt[255] = 1) and logarithms.
extern const unsigned char (&byExpToInt)[256];
extern const unsigned char (&byIntToExp)[256];

// Generator polynomials for the error-correction codeword counts the versions use: exponents
// of alpha, highest degree first, without the leading 1. Null for other counts.
extern const unsigned char* const byRSExp[69];

// Character-count indicator lengths by version group (1-9, 10-26, 27-40).
extern const int nIndicatorLenNumeral[3];
extern const int nIndicatorLenAlphabet[3];
extern const int nIndicatorLen8Bit[3];
extern const int nIndicatorLenKanji[3];

#endif
