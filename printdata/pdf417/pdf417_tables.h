// Constant tables of the PDF417 encoder (ISO/IEC 15438).
#ifndef ORVEL_PRINTDATA_PDF417_PDF417_TABLES_H
#define ORVEL_PRINTDATA_PDF417_PDF417_TABLES_H

#include <cstdint>

constexpr int kCodewordValues = 929;
constexpr int kClusterCount = 3;
constexpr int kMaxErrorLevel = 8;

// Row cluster tables in the order of the standard's clusters 0, 3 and 6. Entry v is the
// 17-module pattern of codeword value v, first module in the most significant bit, 1 = bar.
extern const uint32_t CLUSTERS[kClusterCount][kCodewordValues];

// Level L (0..8) points at the 2^(L+1) coefficients of its generator polynomial, entry j the
// coefficient of x^j (the leading 1 left out).
extern const int* const ERROR_LEVEL[kMaxErrorLevel + 1];

constexpr uint32_t kStartPattern = 0x1FEA8; // 17 modules
constexpr uint32_t kStopPattern = 0x3FA29;  // 18 modules

#endif
