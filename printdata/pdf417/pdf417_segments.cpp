// Splitting the input into text, numeric and byte segments, over a list in the work area.
#include "pdf417/pdf417.h"

#include <cstring>

Pdf417WorkArea p_Pdf417Buff;

void pdf417init(_pdf417param* param) {
    static const unsigned char kEmptyText[1] = {0};
    param->bitMatrix = nullptr;
    param->bitMatrixSize = 0;
    param->errorCode = kPdf417Ok;
    param->inputLength = -1;
    param->inputText = kEmptyText;
    param->optionFlags = 0;
    param->columnLimit = 2;
    param->rowHeight = 3;
}

// The matrix lives in the work area: nothing to free.
void pdf417free(_pdf417param* param) {
    if (param->bitMatrix != nullptr) param->bitMatrix = nullptr;
}

void listInit(_arrayList* list) {
    list->elements = p_Pdf417Buff.phase.compaction.segments;
    list->count = 0;
    list->maxCount = kSegmentListCapacity;
}

void listFree(_arrayList* list) {
    list->elements = nullptr;
}

bool listAdd(_arrayList* list, char kind, int first, int end) {
    if (list->count >= list->maxCount) return false;
    _listElement& element = list->elements[list->count++];
    element.kind = kind;
    element.firstByte = first;
    element.endByte = end;
    return true;
}

_listElement* listGet(_arrayList* list, int index) {
    if (index < 0 || index >= list->count) return nullptr;
    return &list->elements[index];
}

void listRemove(_arrayList* list, int index) {
    if (index < 0 || index >= list->count) return;
    std::memmove(&list->elements[index], &list->elements[index + 1],
                 sizeof(_listElement) * static_cast<size_t>(list->count - index - 1));
    --list->count;
}

bool checkElementType(const _listElement* element, char kind) {
    return element != nullptr && element->kind == kind;
}

int getElementLength(const _listElement* element) {
    return element == nullptr ? 0 : element->endByte - element->firstByte;
}

namespace {

bool IsTextByte(unsigned char byte) {
    return (byte >= 0x20 && byte <= 0x7E) || byte == '\r' || byte == '\n' || byte == '\t';
}

bool IsDigit(unsigned char byte) {
    return byte >= '0' && byte <= '9';
}

// Adds a segment; a full list is an input too large to encode, never silently shortened.
void AddSegment(_pdf417class* cursor, _arrayList* list, char kind, int first, int end) {
    if (!listAdd(list, kind, first, end)) cursor->paramBlock->errorCode = kPdf417InputTooLarge;
}

// Lists input[first, end) as maximal runs of text bytes (T) and other bytes (B).
void ListTextAndByteRuns(_pdf417class* cursor, _arrayList* list, int first, int end) {
    const unsigned char* text = cursor->paramBlock->inputText;
    int runStart = first;
    for (int k = first + 1; k <= end; ++k) {
        if (k < end && IsTextByte(text[k]) == IsTextByte(text[runStart])) continue;
        AddSegment(cursor, list, IsTextByte(text[runStart]) ? 'T' : 'B', runStart, k);
        runStart = k;
    }
}

// Each merging pass scans from the first segment again after a merge. A merge at i changes
// segments i - 1 .. i + 1 only, so no segment before i - 2 can merge anew: the scan resumes there,
// with the same result. Each pass returns where to resume, or -1 when nothing merged.
int ResumeAt(int i) {
    return i < 2 ? 0 : i - 2;
}

// A B of length 1 between two T whose lengths sum to 3 or more joins them into one T.
int MergeSingleByteIntoText(_arrayList* list, int from) {
    for (int i = from < 1 ? 1 : from; i + 1 < list->count; ++i) {
        _listElement* element = listGet(list, i);
        _listElement* prev = listGet(list, i - 1);
        _listElement* next = listGet(list, i + 1);
        if (!checkElementType(element, 'B') || getElementLength(element) != 1) continue;
        if (!checkElementType(prev, 'T') || !checkElementType(next, 'T')) continue;
        if (getElementLength(prev) + getElementLength(next) < 3) continue;
        prev->endByte = next->endByte;
        listRemove(list, i + 1);
        listRemove(list, i);
        return ResumeAt(i);
    }
    return -1;
}

// A segment that `owner` (kind) absorbs: the same kind, or a short one of the other kind.
bool Absorbable(const _listElement* element, char kind) {
    if (checkElementType(element, kind)) return true;
    if (kind == 'T') return checkElementType(element, 'B') && getElementLength(element) == 1;
    return checkElementType(element, 'T') && getElementLength(element) <= 4;
}

// A long T (5 or more) or any B takes over its neighbours that Absorbable allows.
int MergeNeighbours(_arrayList* list, char kind, int from) {
    for (int i = from; i < list->count; ++i) {
        _listElement* element = listGet(list, i);
        if (!checkElementType(element, kind)) continue;
        if (kind == 'T' && getElementLength(element) < 5) continue;
        bool merged = false;
        if (Absorbable(listGet(list, i - 1), kind)) {
            listGet(list, i - 1)->endByte = element->endByte;
            listRemove(list, i);
            --i;
            element = listGet(list, i);
            element->kind = kind;
            merged = true;
        }
        _listElement* next = listGet(list, i + 1);
        if (Absorbable(next, kind)) {
            element->endByte = next->endByte;
            listRemove(list, i + 1);
            merged = true;
        }
        if (merged) return ResumeAt(i + 1);
    }
    return -1;
}

// A whole input of 8 or more digits is coded as numbers.
void MakeAllDigitsNumeric(const unsigned char* text, _arrayList* list) {
    _listElement* only = listGet(list, 0);
    if (list->count != 1 || !checkElementType(only, 'T') || getElementLength(only) < 8) return;
    for (int k = only->firstByte; k < only->endByte; ++k)
        if (!IsDigit(text[k])) return;
    only->kind = 'N';
}

} // namespace

void breakString(_pdf417class* cursor, _arrayList* list) {
    _pdf417param* param = cursor->paramBlock;
    const unsigned char* text = param->inputText;
    const int length = param->inputLength;
    int digits = 0;
    int runStart = 0;
    int pending = 0;
    for (int k = 0; k < length; ++k) {
        if (IsDigit(text[k])) {
            if (digits == 0) runStart = k;
            ++digits;
            continue;
        }
        if (digits > 12) {
            ListTextAndByteRuns(cursor, list, pending, runStart);
            AddSegment(cursor, list, 'N', runStart, k);
            pending = k;
        }
        digits = 0;
    }
    if (digits < 13) {
        if (pending < length) ListTextAndByteRuns(cursor, list, pending, length);
    } else {
        ListTextAndByteRuns(cursor, list, pending, runStart);
        AddSegment(cursor, list, 'N', runStart, length);
    }
    if (param->errorCode != kPdf417Ok) return;

    for (int from = 0; from >= 0;)
        from = MergeSingleByteIntoText(list, from);
    for (int from = 0; from >= 0;)
        from = MergeNeighbours(list, 'T', from);
    for (int from = 0; from >= 0;)
        from = MergeNeighbours(list, 'B', from);
    MakeAllDigitsNumeric(text, list);
}
