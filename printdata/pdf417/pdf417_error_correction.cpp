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
        // t taken modulo 929 first: the products then stay below 929 * 929, one remainder each.
        const unsigned t = static_cast<unsigned>(data[i] + e[0]) % 929u;
        for (int j = 0; j + 1 < k; ++j)
            e[j] = static_cast<int32_t>(
                (static_cast<unsigned>(e[j + 1]) + 929u * 929u - t * coefficients[k - 1 - j]) %
                929u);
        e[k - 1] = static_cast<int32_t>((929u * 929u - t * coefficients[0]) % 929u);
    }
    for (int j = 0; j < k; ++j)
        e[j] = (929 - e[j]) % 929;
}
