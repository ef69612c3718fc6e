// The encoder from top to bottom: version choice, bit stream, padding, error correction,
// then the symbol.
#include "qrencode/qr_encode.h"
#include "qrencode/qr_tables.h"

#include <cstring>

namespace {

// Turns a byte string into a finished square of dark and light modules. EncodeData drives the run:
// GetEncodeVersion encodes the text and finds a version that holds it, the stream is padded and
// completed with error correction, and FormatModule draws the symbol and settles the mask. The
// steps share the object's fields, so each relies on the ones before it: the bit count and data
// words left by the version search are what the padding continues from. Every refusal returns 0
// before drawing starts.
const int kGroupFirstVersion[3] = {1, 10, 27};
const int kGroupLastVersion[3] = {9, 26, 40};

// Version 0, the request for automatic choice, lands in the small group, so that search starts at
// version 1.
int GroupOfVersion(int version) {
    if (version > 26) return kQrGroupLarge;
    if (version > 9) return kQrGroupMedium;
    return kQrGroupSmall;
}

} // namespace

CQR_Encode::CQR_Encode() {
    m_iEcLevel = kQrLevelM;
    m_iVersion = 0;
    m_iMask = -1;
    m_iSymbolSize = 0;
    std::memset(m_byMatrix, 0, sizeof(m_byMatrix));
    m_iBitCount = 0;
    std::memset(m_byDataWords, 0, sizeof(m_byDataWords));
    m_iSegCount = 0;
    std::memset(m_bySegMode, 0, sizeof(m_bySegMode));
    std::memset(m_iSegLen, 0, sizeof(m_iSegLen));
    m_iWordCount = 0;
    std::memset(m_byFinalWords, 0, sizeof(m_byFinalWords));
    std::memset(m_byRsBlock, 0, sizeof(m_byRsBlock));
    m_iWorkSegCount = 0;
    m_iPenaltyCount = 0;
}

int CQR_Encode::EncodeData(int nLevel, int nVersion, int bAutoExtent, int nMaskingNo,
                           const char* lpsSource, int ncSource) {
    if (nLevel < kQrLevelL || nLevel > kQrLevelH || nVersion < 0 || nVersion > 40 ||
        nMaskingNo < -1 || nMaskingNo > 7 || lpsSource == nullptr)
        return 0;
    m_iEcLevel = nLevel;
    m_iMask = nMaskingNo;
    // A measured text is read no further than one byte past the longest input, however long.
    const int length =
        ncSource > 0 ? ncSource : static_cast<int>(strnlen(lpsSource, kQrMaxInputLength + 1));
    if (length == 0 || length > kQrMaxInputLength) return 0;

    int fitting = GetEncodeVersion(nVersion, lpsSource, length);
    if (fitting == 0) return 0;
    // The search starts in nVersion's own group, so a fit at or below nVersion was encoded with
    // the indicator lengths nVersion needs. With nVersion 20 and data that fits 12, the symbol
    // stays at 20 and the stream remains valid.
    if (nVersion == 0 || (fitting > nVersion && bAutoExtent != 0))
        m_iVersion = fitting;
    else if (fitting <= nVersion)
        m_iVersion = nVersion;
    else
        return 0;

    const int dataWords = QR_VersonInfo[m_iVersion][kQrVerDataWords + m_iEcLevel];
    TerminateAndPad(dataWords);

    m_iWordCount = QR_VersonInfo[m_iVersion][kQrVerTotalWords];
    std::memset(m_byFinalWords, 0, m_iWordCount);
    InterleaveDataCodeWords();
    AddErrorCorrection();

    m_iSymbolSize = m_iVersion * 4 + 17;
    FormatModule();
    return 1;
}

// The search re-encodes once per version group at most: the indicator lengths change only
// between groups.
int CQR_Encode::GetEncodeVersion(int nVersion, const char* lpsSource, int ncLength) {
    if (m_iEcLevel < kQrLevelL || m_iEcLevel > kQrLevelH) return 0;
    for (int group = GroupOfVersion(nVersion); group <= kQrGroupLarge; ++group) {
        if (!EncodeSourceData(lpsSource, ncLength, group)) continue;
        const int needed = (m_iBitCount + 7) / 8;
        for (int v = kGroupFirstVersion[group]; v <= kGroupLastVersion[group]; ++v)
            if (QR_VersonInfo[v][kQrVerDataWords + m_iEcLevel] >= needed) return v;
    }
    return 0;
}

// Up to four zero bits of terminator, then 0xEC 0x11 ... up to the data capacity.
void CQR_Encode::TerminateAndPad(int ncDataCodeWord) {
    // With room for 16 words and 100 bits used, 4 zero bits make 104 and padding fills words 13 to
    // 15 with EC, 11, EC. With 126 bits used only 2 zero bits fit.
    int terminator = ncDataCodeWord * 8 - m_iBitCount;
    if (terminator > 4) terminator = 4;
    if (terminator > 0) m_iBitCount = SetBitStream(m_iBitCount, 0, terminator);
    bool ec = true;
    for (int i = (m_iBitCount + 7) / 8; i < ncDataCodeWord; ++i) {
        m_byDataWords[i] = ec ? 0xEC : 0x11;
        ec = !ec;
    }
}

void CQR_Encode::FormatModule() {
    std::memset(m_byMatrix, 0, sizeof(m_byMatrix));
    m_iPenaltyCount = 0;
    // Function modules go first because codeword placement skips them by their flag.
    SetFunctionModule();
    SetCodeWordPattern();

    if (m_iMask == -1) {
        m_iMask = 0;
        SetMaskingPattern(0);
        SetFormatInfoPattern(0);
        int best = CountPenalty();
        for (int mask = 1; mask <= 7; ++mask) {
            SetMaskingPattern(mask);
            SetFormatInfoPattern(mask);
            int penalty = CountPenalty();
            // The strict comparison keeps the lowest mask number on a tie.
            if (penalty < best) {
                best = penalty;
                m_iMask = mask;
            }
        }
    }
    // After a search the matrix still carries mask 7, so the chosen one is applied again. Masks
    // don't pile up, since each is computed from the stored data bit.
    SetMaskingPattern(m_iMask);
    SetFormatInfoPattern(m_iMask);

    for (int x = 0; x < m_iSymbolSize; ++x)
        for (int y = 0; y < m_iSymbolSize; ++y)
            m_byMatrix[x][y] =
                (m_byMatrix[x][y] & (kQrModuleMasked | kQrModuleFunctionDark)) ? 1 : 0;
}
