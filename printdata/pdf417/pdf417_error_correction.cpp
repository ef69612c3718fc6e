// Error level choice and the modulo-929 error correction codewords.
#include "pdf417/pdf417.h"
#include "pdf417/pdf417_tables.h"

int maxPossibleErrorLevel(int budget) {
    for (int level = kMaxErrorLevel; level > 0; --level)
        if ((2 << level) <= budget) return level;
    return 0;
}

void calculateErrorCorrection(_pdf417class* cursor, int dataCount) {
    _pdf417param* param = cursor->paramBlock;
    int level = param->eccLevel;
    if (level < 0 || level > kMaxErrorLevel) level = 0;
    const int k = 2 << level;
    const int* coefficients = ERROR_LEVEL[level];
    int32_t* data = param->codewordArray;
    int32_t* e = param->codewordArray + dataCount; // the remainder is built in place
    for (int j = 0; j < k; ++j)
        e[j] = 0;
    for (int i = 0; i < dataCount; ++i) {
        const int t = data[i] + e[0];
        for (int j = 0; j < k; ++j) {
            const int next = j + 1 < k ? e[j + 1] : 0;
            e[j] = (next + 929 - (t * coefficients[k - 1 - j]) % 929) % 929;
        }
    }
    for (int j = 0; j < k; ++j)
        e[j] = (929 - e[j]) % 929;
}
