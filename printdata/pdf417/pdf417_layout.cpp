// Symbol shape, pad codewords and the bit matrix: start, left row indicator, data columns, right
// row indicator and stop in every row.
#include "pdf417/pdf417.h"
#include "pdf417/pdf417_tables.h"

#include <cassert>
#include <cstring>

namespace {

int Clamp(int value, int low, int high) {
    return value < low ? low : value > high ? high : value;
}

// The count includes the length descriptor but no pads. The result is a starting value: paintCode
// limits it to what fits and may raise it once the shape is known.
int AutomaticLevel(int codewordCount) {
    if (codewordCount <= 40) return 2;
    if (codewordCount <= 160) return 3;
    if (codewordCount <= 320) return 4;
    return 5;
}

// The shape rules divide by the limit, and the matrix holds at most 30 columns.
int ColumnLimit(const _pdf417param* param) {
    return Clamp(param->columnLimit, 1, kMaxColumns);
}

// Writes 17 modules, highest bit first, at any bit offset. With offset o the first byte takes 8 -
// o bits, the second 8 and the third o + 1. The bits are ORed in, so the matrix must be zero
// beforehand. bitPos counts from the start of the matrix, not of the row.
void outCodeword17(_pdf417class* cursor, uint32_t pattern) {
    unsigned char* row = cursor->paramBlock->bitMatrix;
    const int i = cursor->bitPos / 8;
    const int o = cursor->bitPos % 8;
    row[i] |= static_cast<unsigned char>((pattern >> (9 + o)) & 0xFF);
    row[i + 1] |= static_cast<unsigned char>((pattern >> (1 + o)) & 0xFF);
    row[i + 2] |= static_cast<unsigned char>((pattern << (7 - o)) & 0xFF);
    cursor->bitPos += 17;
}

void outCodeword18(_pdf417class* cursor, uint32_t pattern) {
    unsigned char* row = cursor->paramBlock->bitMatrix;
    const int i = cursor->bitPos / 8;
    const int o = cursor->bitPos % 8;
    row[i] |= static_cast<unsigned char>((pattern >> (10 + o)) & 0xFF);
    row[i + 1] |= static_cast<unsigned char>((pattern >> (2 + o)) & 0xFF);
    // At offset 7 the 18 modules split as 1 + 8 + 8 + 1 and reach a fourth byte. With 4 columns,
    // for example, the stop pattern begins at bit 119 of the row.
    if (o == 7) {
        row[i + 2] |= static_cast<unsigned char>((pattern >> 1) & 0xFF);
        row[i + 3] |= 0x80; // the last module of the stop pattern is a bar
    } else {
        row[i + 2] |= static_cast<unsigned char>((pattern << (6 - o)) & 0xFF);
    }
    cursor->bitPos += 18;
}

void outCodeword(_pdf417class* cursor, int cluster, int value) {
    outCodeword17(cursor, CLUSTERS[cluster][value]);
}

void outStartPattern(_pdf417class* cursor) {
    outCodeword17(cursor, kStartPattern);
}

void outStopPattern(_pdf417class* cursor) {
    outCodeword18(cursor, kStopPattern);
}

} // namespace

// Replaces the shape with one of two that hold exactly 928 codewords, 58 x 16 or 32 x 29, picked
// by the column count so far.
int getMaxSquare(_pdf417param* param) {
    if (param->columnCount < 22) {
        param->columnCount = 16;
        param->rowCount = 58;
    } else {
        param->columnCount = 29;
        param->rowCount = 32;
    }
    return kCodewordSlots;
}

void outPaintCode(_pdf417class* cursor) {
    _pdf417param* param = cursor->paramBlock;
    const int rows = param->rowCount;
    const int columns = param->columnCount;
    const int level = param->eccLevel;
    param->rowBits = RowBits(columns);
    const int bytesPerRow = BytesPerRow(param->rowBits);
    param->bitMatrixSize = rows * bytesPerRow;
    // The segment list and the text scratch are done with: the matrix takes their place.
    param->bitMatrix = p_Pdf417Buff.phase.bitMatrix;
    assert(param->bitMatrixSize <= static_cast<int>(sizeof p_Pdf417Buff.phase.bitMatrix));
    // Segments and text values were in this storage until now, and the pattern writers only set
    // bits.
    std::memset(param->bitMatrix, 0, static_cast<size_t>(param->bitMatrixSize));
    int slot = 0;
    for (int r = 0; r < rows; ++r) {
        const int cluster = r % 3;
        const int base = 30 * (r / 3);
        // Each indicator carries the row group (30 per three rows) plus one of three facts: row
        // count, error level or column count. The facts rotate with the cluster, so three
        // successive rows show all of them on either side. With 10 rows, 4 columns and level 2,
        // row 4 has base 30, left 30 + 6 + 0 = 36 and right 30 + 3 = 33.
        const int rowsPart = base + (rows - 1) / 3;
        const int levelPart = base + 3 * level + (rows - 1) % 3;
        const int columnsPart = base + columns - 1;
        const int left = cluster == 0 ? rowsPart : cluster == 1 ? levelPart : columnsPart;
        const int right = cluster == 0 ? columnsPart : cluster == 1 ? rowsPart : levelPart;
        // Every row starts on a byte boundary; the bits left after the stop pattern stay zero
        // unless the matrix is inverted, which flips them as well.
        cursor->bitPos = r * bytesPerRow * 8;
        outStartPattern(cursor);
        outCodeword(cursor, cluster, left);
        for (int c = 0; c < columns; ++c)
            outCodeword(cursor, cluster, param->codewordArray[slot++]);
        outCodeword(cursor, cluster, right);
        outStopPattern(cursor);
    }
    if (param->optionFlags & kPdf417Invert)
        for (int i = 0; i < param->bitMatrixSize; ++i)
            param->bitMatrix[i] ^= 0xFF;
}

namespace {

// Compaction of the input into codewordArray; false when the run must stop.
bool CompactInput(_pdf417class* cursor) {
    _pdf417param* param = cursor->paramBlock;
    // The measured length is stored in the parameter block and stays there after the run.
    if (param->inputLength < 0)
        param->inputLength =
            static_cast<int32_t>(std::strlen(reinterpret_cast<const char*>(param->inputText)));
    if (param->inputLength > kMaxInputLength) {
        param->errorCode = kPdf417InputTooLarge;
        return false;
    }
    // An empty input lists no segment: the symbol then holds the length descriptor alone.
    cursor->nextCodeword = 1;
    _arrayList list;
    listInit(&list);
    breakString(cursor, &list);
    if (param->errorCode == kPdf417Ok) assemble(cursor, &list);
    listFree(&list);
    if (param->errorCode != kPdf417Ok) return false;
    param->codewordCount = cursor->nextCodeword;
    param->codewordArray[0] = param->codewordCount;
    return true;
}

// In raw mode the caller supplies the data codewords, and slot 0 must already hold their count.
// The values are checked because they later index the pattern table.
bool CheckRawCodewords(_pdf417param* param) {
    if (param->codewordCount > kMaxDataCodewords || param->codewordCount < 1 ||
        param->codewordCount != param->codewordArray[0]) {
        param->errorCode = kPdf417InvalidCodewords;
        return false;
    }
    for (int i = 1; i < param->codewordCount; ++i)
        if (param->codewordArray[i] < 0 || param->codewordArray[i] >= kCodewordValues) {
            param->errorCode = kPdf417InvalidCodewords;
            return false;
        }
    return true;
}

// Rows x columns for total codewords; returns the total the shape holds.
int ChooseShape(_pdf417param* param, int needed) {
    // needed covers data and error correction and never exceeds 928. A fixed size is kept if it
    // holds that many; otherwise one dimension is kept and the other computed, rounding up.
    const int limit = ColumnLimit(param);
    param->columnCount = Clamp(param->columnCount, 1, kMaxColumns);
    param->rowCount = Clamp(param->rowCount, kMinRows, kMaxRows);
    int total = needed;
    bool keepColumns = !(param->optionFlags & kPdf417FixedRows);
    if (param->optionFlags & kPdf417FixedSize) {
        total = param->rowCount * param->columnCount;
        if (total > kCodewordSlots) total = getMaxSquare(param);
        if (total >= needed) return total;
        total = needed;
    } else if (!(param->optionFlags & (kPdf417FixedColumns | kPdf417FixedRows))) {
        keepColumns = true;
        if (param->columnCount > limit) param->columnCount = limit;
    }
    if (keepColumns) {
        param->rowCount = (total - 1) / param->columnCount + 1;
        if (param->rowCount < kMinRows) param->rowCount = kMinRows;
        // 200 codewords in 2 columns would take 100 rows, so the shape becomes 90 rows by 3
        // columns. This can exceed columnLimit.
        if (param->rowCount > kMaxRows) {
            param->rowCount = kMaxRows;
            param->columnCount = (total - 1) / kMaxRows + 1;
        }
    } else {
        param->columnCount = (total - 1) / param->rowCount + 1;
        if (param->columnCount > limit) {
            param->columnCount = limit;
            param->rowCount = (total - 1) / limit + 1;
        }
        // Fixed rows may need more than 90 rows at a small limit: keep the matrix in bounds.
        if (param->rowCount > kMaxRows) {
            param->rowCount = kMaxRows;
            param->columnCount = (total - 1) / kMaxRows + 1;
        }
    }
    total = param->rowCount * param->columnCount;
    // Rounding up can pass the maximum: 925 codewords in 30 columns give 31 rows, 930 places, and
    // the shape becomes 32 x 29.
    if (total > kCodewordSlots) total = getMaxSquare(param);
    return total;
}

} // namespace

// On an error the run returns before the layout, leaving bitMatrix and the shape as they were, so
// errorCode must be read first.
void paintCode(_pdf417param* param) {
    _pdf417class cursor{0, 1, param};
    param->errorCode = kPdf417Ok;
    if (param->optionFlags & kPdf417RawCodewords) {
        if (!CheckRawCodewords(param)) return;
    } else if (!CompactInput(&cursor)) {
        return;
    }
    const int maxLevel = maxPossibleErrorLevel(kCodewordSlots - param->codewordCount);
    if (!(param->optionFlags & kPdf417UseEccLevel))
        param->eccLevel = AutomaticLevel(param->codewordCount);
    // At most 926 data codewords get this far, so level 0 always fits, and the clamp keeps the sum
    // passed to ChooseShape within 928.
    param->eccLevel = Clamp(param->eccLevel, 0, maxLevel);

    const int total = ChooseShape(param, param->codewordCount + (2 << param->eccLevel));

    // Spare room goes to error correction, the rest is padded with 900.
    param->eccLevel = maxPossibleErrorLevel(total - param->codewordCount);
    // With 20 data codewords, level 2 and 3 columns, 28 are needed and 10 rows hold 30. The 10
    // places left after the data still allow only level 2, so 8 go to error correction and 2
    // become pads.
    const int ecCount = 2 << param->eccLevel;
    for (int slot = param->codewordCount; slot < total - ecCount; ++slot)
        param->codewordArray[slot] = kLatchText;
    param->codewordCount = total - ecCount;
    // The descriptor counts the pads but not the error correction, and it must be final before
    // calculateErrorCorrection, which covers slot 0 too.
    param->codewordArray[0] = param->codewordCount;
    calculateErrorCorrection(&cursor, param->codewordCount);
    // From here codewordCount is the whole symbol while slot 0 keeps the data length; a raw run on
    // the same block needs the two equal again.
    param->codewordCount = total;
    outPaintCode(&cursor);
}
