// Our PDF417 encoder (ISO/IEC 15438): segmentation and compaction into data codewords, the error
// level and symbol shape, pad and error correction codewords, and the bit matrix. It allocates
// nothing: every structure lives in the caller's storage or in the fixed work area, and it is
// not re-entrant.
#ifndef ORVEL_PRINTDATA_PDF417_PDF417_H
#define ORVEL_PRINTDATA_PDF417_PDF417_H

#include <cstddef>
#include <cstdint>

constexpr int kCodewordSlots = 928; // the most codewords a symbol holds
// Data codewords, the length descriptor included, leave room for level 0's two error
// correction codewords at least.
constexpr int kMaxDataCodewords = kCodewordSlots - 2;
constexpr int kMaxInputLength = 1420;
constexpr int kTextScratchValues = 2048;
constexpr int kSegmentListCapacity = 400;

// Symbol shapes: rows and data columns, and the modules of a row of c columns (start, left
// row indicator, the columns, right row indicator, 18-module stop).
constexpr int kMinRows = 3;
constexpr int kMaxRows = 90;
constexpr int kMaxColumns = 30;
constexpr int RowBits(int columns) {
    return 17 * (columns + 4) + 1;
}
constexpr int BytesPerRow(int rowBits) {
    return (rowBits - 1) / 8 + 1;
}

// Option bits of optionFlags.
constexpr int32_t kPdf417FixedSize = 0x01;
constexpr int32_t kPdf417FixedColumns = 0x02;
constexpr int32_t kPdf417FixedRows = 0x04;
constexpr int32_t kPdf417UseEccLevel = 0x10;
constexpr int32_t kPdf417RawCodewords = 0x40;
constexpr int32_t kPdf417Invert = 0x80;

// errorCode values.
constexpr int32_t kPdf417Ok = 0;
constexpr int32_t kPdf417InputTooLarge = 1;
constexpr int32_t kPdf417InvalidCodewords = 2;

// Codewords used by compaction.
constexpr int kLatchText = 900;
constexpr int kLatchByte = 901;
constexpr int kLatchNumeric = 902;
constexpr int kShiftByte = 913;
constexpr int kLatchByteSix = 924;

#pragma pack(push, 1)

struct _pdf417param {
    unsigned char* bitMatrix;
    int32_t bitMatrixSize;
    int32_t rowBits;
    int32_t rowCount;
    int32_t columnCount;
    int32_t codewordArray[kCodewordSlots]; // slot 0: the symbol length descriptor
    int32_t codewordCount;
    int32_t eccLevel;
    const unsigned char* inputText;
    int32_t inputLength; // negative: measure the zero-terminated text
    int32_t optionFlags;
    int32_t columnLimit;
    int32_t rowHeight;
    int32_t errorCode;
};

struct _pdf417class {
    int32_t bitPos;
    int32_t nextCodeword;
    _pdf417param* paramBlock;
};

struct _listElement {
    char kind; // 'T' text, 'N' numeric, 'B' byte
    int32_t firstByte;
    int32_t endByte;
};

struct _arrayList {
    _listElement* elements;
    int32_t count;
    int32_t maxCount;
};

#pragma pack(pop)

// The fixed work area, zero at load, in two phases: segmentation and compaction use the segment
// list and the text scratch, and only once both are done does the layout write the bit matrix
// over them. The parameter block is the raster builder's; the encoder itself takes any block.
constexpr size_t kPdf417WorkAreaSize = 16384;
constexpr size_t kWorkPartSize = 4096; // the parameter block and the segment list each get one

struct Pdf417Compaction {
    _listElement segments[kSegmentListCapacity];
    unsigned char unusedAfterSegments[kWorkPartSize - sizeof(_listElement) * kSegmentListCapacity];
    int32_t textScratch[kTextScratchValues];
};

union Pdf417Phase {
    Pdf417Compaction compaction;
    unsigned char bitMatrix[kMaxRows * BytesPerRow(RowBits(kMaxColumns))];
};

struct Pdf417WorkArea {
    _pdf417param param;
    unsigned char unusedAfterParam[kWorkPartSize - sizeof(_pdf417param)];
    Pdf417Phase phase;
};

static_assert(sizeof(Pdf417WorkArea) == kPdf417WorkAreaSize, "the work area's size");
static_assert(offsetof(Pdf417WorkArea, phase) == kWorkPartSize, "segments and matrix at 4096");
static_assert(offsetof(Pdf417WorkArea, phase.compaction.textScratch) == 2 * kWorkPartSize,
              "the text scratch at 8192");

extern Pdf417WorkArea p_Pdf417Buff;

void pdf417init(_pdf417param* param);
void pdf417free(_pdf417param* param);

// Segment list over the work area; it never grows.
void listInit(_arrayList* list);
void listFree(_arrayList* list);
// Returns false when the list is full (nothing added).
bool listAdd(_arrayList* list, char kind, int first, int end);
_listElement* listGet(_arrayList* list, int index);
void listRemove(_arrayList* list, int index);
bool checkElementType(const _listElement* element, char kind);
int getElementLength(const _listElement* element);

// Character classes of text compaction, in the upper bits of getTextTypeAndValue's result.
constexpr int kClassAlpha = 0x10000;
constexpr int kClassLower = 0x20000;
constexpr int kClassMixed = 0x40000;
constexpr int kClassPunctuation = 0x80000;
constexpr int kClassByte = 0x100000;
// Class bits | value (0..255) of text[index]; 0 for an index >= limit.
int getTextTypeAndValue(const unsigned char* text, int limit, int index);

// Splits the input into T, N and B segments and runs the merging passes. A full list sets
// errorCode = 1 rather than dropping data.
void breakString(_pdf417class* cursor, _arrayList* list);
// Compacts every segment into codewordArray from slot 1 and sets nextCodeword.
void assemble(_pdf417class* cursor, _arrayList* list);
void textCompaction(_pdf417class* cursor, int first, int length);
void numberCompaction(_pdf417class* cursor, int first, int length);
void byteCompaction(_pdf417class* cursor, int first, int length);

int maxPossibleErrorLevel(int budget);
int getMaxSquare(_pdf417param* param);
// Writes the 2^(level+1) error correction codewords of slots 0..dataCount-1 after them.
void calculateErrorCorrection(_pdf417class* cursor, int dataCount);
// Lays the codewords out as the bit matrix of the work area.
void outPaintCode(_pdf417class* cursor);
// The whole run: compaction, level and shape, pads, error correction, bit matrix.
void paintCode(_pdf417param* param);

#endif
