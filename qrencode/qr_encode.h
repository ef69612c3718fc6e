// CQR_Encode: a byte string in, a QR Code model 2 symbol out, held as a module matrix in the
// object itself. One object per symbol; nothing is allocated while encoding. The same class is
// compiled into the SDK and into the print data library.
#ifndef ORVEL_QRENCODE_QR_ENCODE_H
#define ORVEL_QRENCODE_QR_ENCODE_H

#include <cstdint>

// Error-correction levels in the encoder's numbering.
constexpr int kQrLevelL = 0;
constexpr int kQrLevelM = 1;
constexpr int kQrLevelQ = 2;
constexpr int kQrLevelH = 3;

// Segment modes.
constexpr unsigned char kQrModeNumeral = 0;
constexpr unsigned char kQrModeAlphabet = 1;
constexpr unsigned char kQrMode8Bit = 2;
constexpr unsigned char kQrModeKanji = 3;

// Version groups, by the length of their character-count indicators.
constexpr int kQrGroupSmall = 0;  // 1-9
constexpr int kQrGroupMedium = 1; // 10-26
constexpr int kQrGroupLarge = 2;  // 27-40

constexpr int kQrMaxAllCodeWords = 3706;  // codewords of version 40
constexpr int kQrMaxDataCodeWords = 2956; // data codewords of version 40-L
constexpr int kQrMaxCodeBlock = 153;      // data plus error correction of the longest block
constexpr int kQrMaxModuleSize = 177;     // modules per side of version 40
constexpr int kQrMaxBitStream = kQrMaxDataCodeWords * 8;

// The longest input that can fit any symbol: the numeric capacity of version 40-L. Longer
// input is refused before any work.
constexpr int kQrMaxInputLength = 7089;

// Module flags while the symbol is built; the finished matrix holds plain 0 / 1.
constexpr unsigned char kQrModuleFunction = 0x20;
constexpr unsigned char kQrModuleFunctionDark = 0x10;
constexpr unsigned char kQrModuleDataBit = 0x02;
constexpr unsigned char kQrModuleMasked = 0x01;

// Words of one module line packed as bits (177 modules in three 64-bit words).
constexpr int kQrLineWords = 3;

class CQR_Encode {
  public:
    CQR_Encode();

    int EncodeData(int nLevel, int nVersion, int bAutoExtent, int nMaskingNo, const char* lpsSource,
                   int ncSource = 0);

    // Data encoding.
    int GetEncodeVersion(int nVersion, const char* lpsSource, int ncLength);
    bool EncodeSourceData(const char* lpsSource, int ncLength, int nVerGroup);
    int GetBitLength(unsigned char nMode, int ncData, int nVerGroup);
    int SetBitStream(int nIndex, unsigned short wData, int ncData);
    bool IsNumeralData(unsigned char c);
    bool IsAlphabetData(unsigned char c);
    bool IsKanjiData(unsigned char c1, unsigned char c2);
    unsigned char AlphabetToBinaly(unsigned char c);
    unsigned short KanjiToBinaly(unsigned short wc);
    void GetRSCodeWord(unsigned char* lpbyRSWork, int ncDataCodeWord, int ncRSCodeWord);

    // Symbol construction.
    void FormatModule();
    void SetFunctionModule();
    void SetFinderPattern(int x, int y);
    void SetAlignmentPattern(int x, int y);
    void SetVersionPattern();
    void SetCodeWordPattern();
    void SetMaskingPattern(int nPatternNo);
    void SetFormatInfoPattern(int nPatternNo);
    int CountPenalty();

    // Fields in this order: callers read m_iSymbolSize and m_byMatrix directly.
    int m_iEcLevel;
    int m_iVersion;
    int m_iMask;
    int m_iSymbolSize;
    unsigned char m_byMatrix[kQrMaxModuleSize][kQrMaxModuleSize]; // [x][y], 1 = dark
    int m_iBitCount;
    unsigned char m_byDataWords[kQrMaxDataCodeWords];
    int m_iSegCount;
    unsigned char m_bySegMode[kQrMaxDataCodeWords];
    int m_iSegLen[kQrMaxDataCodeWords];
    int m_iWordCount;
    unsigned char m_byFinalWords[kQrMaxAllCodeWords];
    unsigned char m_byRsBlock[kQrMaxCodeBlock];

    // Work areas after the fields above, so that their offsets stay as they are.

    // Segmentation runs here: one segment per input byte at most, so any input that can fit
    // a symbol is segmented in full before the merges; the final list goes to m_bySegMode /
    // m_iSegLen.
    int m_iWorkSegCount;
    unsigned char m_byWorkSegMode[kQrMaxInputLength];
    int m_iWorkSegLen[kQrMaxInputLength];

    // Module colours packed as bits for the penalty count: one line per column (bit y) and
    // one per row (bit x).
    uint64_t m_qwColumnBits[kQrMaxModuleSize][kQrLineWords];
    uint64_t m_qwRowBits[kQrMaxModuleSize][kQrLineWords];

    // Penalty counts taken by the last FormatModule (0 with a fixed mask).
    int m_iPenaltyCount;

  private:
    void SegmentIntoRuns(const char* lpsSource, int ncLength);
    void MergeNumeralAlphabetNeighbours(int nVerGroup);
    void AbsorbInto8Bit(int nVerGroup);
    bool WriteBitStream(const char* lpsSource, int nVerGroup);
    void RemoveWorkSegment(int index);
    int WorkSegmentBits(int index, int nVerGroup);
    void TerminateAndPad(int ncDataCodeWord);
    void InterleaveDataCodeWords();
    void AddErrorCorrection();
    void PackModuleColours();
};

#endif
