/*
 * Holds the constant data the encoder works from: version records, count field widths, the
 * arithmetic tables of the 256-element Galois field and the Reed-Solomon generators. The first two
 * are written out, while the rest is computed at compile time in a fixed order: the field, then
 * each generator from the field, then the references and the pointer table that expose them to
 * other files. A version record gives a block's total and data codewords; their difference is the
 * index into byRSExp. Record 0 is a filler, so a version number indexes the table directly.
 */
#include "qrencode/qr_tables.h"

// ISO/IEC 18004 (model 2): per version the total codewords and data codewords per level (table
// "Error correction characteristics for QR Code"), the alignment-pattern centre coordinates
// other than 6 (table "Row/column coordinates of center module of alignment patterns"), and
// per level the two kinds of error-correction blocks (count, total, data codewords).
// Layout of a record: see QrVersionField.
const int QR_VersonInfo[41][kQrVerFieldCount] = {
    {0},
    {1, 26, 19, 16, 13, 9, 0, 0, 0, 0, 0, 0, 0, 1, 26, 19, 1, 26, 16,
     1, 26, 13, 1,  26, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0, 0},
    {2, 44, 34, 28, 22, 16, 1, 18, 0, 0, 0, 0, 0, 1, 44, 34, 1, 44, 28,
     1, 44, 22, 1,  44, 16, 0, 0,  0, 0, 0, 0, 0, 0, 0,  0,  0, 0},
    {3, 70, 55, 44, 34, 26, 1, 22, 0, 0, 0, 0, 0, 1, 70, 55, 1, 70, 44,
     2, 35, 17, 2,  35, 13, 0, 0,  0, 0, 0, 0, 0, 0, 0,  0,  0, 0},
    {4, 100, 80, 64, 48, 36, 1, 26, 0, 0, 0, 0, 0, 1, 100, 80, 2, 50, 32,
     2, 50,  24, 4,  25, 9,  0, 0,  0, 0, 0, 0, 0, 0, 0,   0,  0, 0},
    {5, 134, 108, 86, 62, 46, 1, 30, 0, 0, 0, 0, 0, 1,  134, 108, 2,  67, 43,
     2, 33,  15,  2,  33, 11, 0, 0,  0, 0, 0, 0, 2, 34, 16,  2,   34, 12},
    {6, 172, 136, 108, 76, 60, 1, 34, 0, 0, 0, 0, 0, 2, 86, 68, 4, 43, 27,
     4, 43,  19,  4,   43, 15, 0, 0,  0, 0, 0, 0, 0, 0, 0,  0,  0, 0},
    {7, 196, 156, 124, 88, 66, 2, 22, 38, 0, 0, 0, 0, 2,  98, 78, 4,  49, 31,
     2, 32,  14,  4,   39, 13, 0, 0,  0,  0, 0, 0, 4, 33, 15, 1,  40, 14},
    {8, 242, 194, 154, 110, 86, 2, 24, 42, 0, 0,  0,  0, 2,  121, 97, 2,  60, 38,
     4, 40,  18,  4,   40,  14, 0, 0,  0,  2, 61, 39, 2, 41, 19,  2,  41, 15},
    {9, 292, 232, 182, 132, 100, 2, 26, 46, 0, 0,  0,  0, 2,  146, 116, 3,  58, 36,
     4, 36,  16,  4,   36,  12,  0, 0,  0,  2, 59, 37, 4, 37, 17,  4,   37, 13},
    {10, 346, 274, 216, 154, 122, 2, 28, 50, 0, 0,  0,  0, 2,  86, 68, 4,  69, 43,
     6,  43,  19,  6,   43,  15,  2, 87, 69, 1, 70, 44, 2, 44, 20, 2,  44, 16},
    {11, 404, 324, 254, 180, 140, 2, 30, 54, 0, 0,  0,  0, 4,  101, 81, 1,  80, 50,
     4,  50,  22,  3,   36,  12,  0, 0,  0,  4, 81, 51, 4, 51, 23,  8,  37, 13},
    {12, 466, 370, 290, 206, 158, 2, 32,  58, 0, 0,  0,  0, 2,  116, 92, 6,  58, 36,
     4,  46,  20,  7,   42,  14,  2, 117, 93, 2, 59, 37, 6, 47, 21,  4,  43, 15},
    {13, 532, 428, 334, 244, 180, 2, 34, 62, 0, 0,  0,  0, 4,  133, 107, 8,  59, 37,
     8,  44,  20,  12,  33,  11,  0, 0,  0,  1, 60, 38, 4, 45, 21,  4,   34, 12},
    {14, 581, 461, 365, 261, 197, 3, 26,  46,  66, 0,  0,  0, 3,  145, 115, 4,  64, 40,
     11, 36,  16,  11,  36,  12,  1, 146, 116, 5,  65, 41, 5, 37, 17,  5,   37, 13},
    {15, 655, 523, 415, 295, 223, 3, 26,  48, 70, 0,  0,  0, 5,  109, 87, 5,  65, 41,
     5,  54,  24,  11,  36,  12,  1, 110, 88, 5,  66, 42, 7, 55, 25,  7,  37, 13},
    {16, 733, 589, 453, 325, 253, 3, 26,  50, 74, 0,  0,  0, 5,  122, 98, 7,  73, 45,
     15, 43,  19,  3,   45,  15,  1, 123, 99, 3,  74, 46, 2, 44, 20,  13, 46, 16},
    {17, 815, 647, 507, 367, 283, 3, 30,  54,  78, 0,  0,  0,  1,  135, 107, 10, 74, 46,
     1,  50,  22,  2,   42,  14,  5, 136, 108, 1,  75, 47, 15, 51, 23,  17,  43, 15},
    {18, 901, 721, 563, 397, 313, 3, 30,  56,  82, 0,  0,  0, 5,  150, 120, 9,  69, 43,
     17, 50,  22,  2,   42,  14,  1, 151, 121, 4,  70, 44, 1, 51, 23,  19,  43, 15},
    {19, 991, 795, 627, 445, 341, 3, 30,  58,  86, 0,  0,  0, 3,  141, 113, 3,  70, 44,
     17, 47,  21,  9,   39,  13,  4, 142, 114, 11, 71, 45, 4, 48, 22,  16,  40, 14},
    {20, 1085, 861, 669, 485, 385, 3, 34,  62,  90, 0,  0,  0, 3,  135, 107, 3,  67, 41,
     15, 54,   24,  15,  43,  15,  5, 136, 108, 13, 68, 42, 5, 55, 25,  10,  44, 16},
    {21, 1156, 932, 714, 512, 406, 4, 28,  50,  72, 94, 0, 0, 4,  144, 116, 17, 68, 42,
     17, 50,   22,  19,  46,  16,  4, 145, 117, 0,  0,  0, 6, 51, 23,  6,   47, 17},
    {22, 1258, 1006, 782, 568, 442, 4, 26,  50,  74, 98, 0, 0,  2,  139, 111, 17, 74, 46,
     7,  54,   24,   34,  37,  13,  7, 140, 112, 0,  0,  0, 16, 55, 25,  0,   0,  0},
    {23, 1364, 1094, 860, 614, 464, 4, 30,  54,  78, 102, 0,  0,  4,  151, 121, 4,  75, 47,
     11, 54,   24,   16,  45,  15,  5, 152, 122, 14, 76,  48, 14, 55, 25,  14,  46, 16},
    {24, 1474, 1174, 914, 664, 514, 4, 28,  54,  80, 106, 0,  0,  6,  147, 117, 6,  73, 45,
     11, 54,   24,   30,  46,  16,  4, 148, 118, 14, 74,  46, 16, 55, 25,  2,   47, 17},
    {25, 1588, 1276, 1000, 718, 538, 4, 32,  58,  84, 110, 0,  0,  8,  132, 106, 8,  75, 47,
     7,  54,   24,   22,   45,  15,  4, 133, 107, 13, 76,  48, 22, 55, 25,  13,  46, 16},
    {26, 1706, 1370, 1062, 754, 596, 4, 30,  58,  86, 114, 0,  0, 10, 142, 114, 19, 74, 46,
     28, 50,   22,   33,   46,  16,  2, 143, 115, 4,  75,  47, 6, 51, 23,  4,   47, 17},
    {27, 1828, 1468, 1128, 808, 628, 4, 34,  62,  90, 118, 0,  0,  8,  152, 122, 22, 73, 45,
     8,  53,   23,   12,   45,  15,  4, 153, 123, 3,  74,  46, 26, 54, 24,  28,  46, 16},
    {28, 1921, 1531, 1193, 871, 661, 5,  26,  50,  74, 98, 122, 0,  3,  147, 117, 3,  73, 45,
     4,  54,   24,   11,   45,  15,  10, 148, 118, 23, 74, 46,  31, 55, 25,  31,  46, 16},
    {29, 2051, 1631, 1267, 911, 701, 5, 30,  54,  78, 102, 126, 0,  7,  146, 116, 21, 73, 45,
     1,  53,   23,   19,   45,  15,  7, 147, 117, 7,  74,  46,  37, 54, 24,  26,  46, 16},
    {30, 2185, 1735, 1373, 985, 745, 5,  26,  52,  78, 104, 130, 0,  5,  145, 115, 19, 75, 47,
     15, 54,   24,   23,   45,  15,  10, 146, 116, 10, 76,  48,  25, 55, 25,  25,  46, 16},
    {31, 2323, 1843, 1455, 1033, 793, 5, 30,  56,  82, 108, 134, 0, 13, 145, 115, 2,  74, 46,
     42, 54,   24,   23,   45,   15,  3, 146, 116, 29, 75,  47,  1, 55, 25,  28,  46, 16},
    {32, 2465, 1955, 1541, 1115, 845, 5, 34, 60, 86, 112, 138, 0,  17, 145, 115, 10, 74, 46,
     10, 54,   24,   19,   45,   15,  0, 0,  0,  23, 75,  47,  35, 55, 25,  35,  46, 16},
    {33, 2611, 2071, 1631, 1171, 901, 5, 30,  58,  86, 114, 142, 0,  17, 145, 115, 14, 74, 46,
     29, 54,   24,   11,   45,   15,  1, 146, 116, 21, 75,  47,  19, 55, 25,  46,  46, 16},
    {34, 2761, 2191, 1725, 1231, 961, 5, 34,  62,  90, 118, 146, 0, 13, 145, 115, 14, 74, 46,
     44, 54,   24,   59,   46,   16,  6, 146, 116, 23, 75,  47,  7, 55, 25,  1,   47, 17},
    {35, 2876, 2306, 1812, 1286, 986, 6, 30,  54,  78, 102, 126, 150, 12, 151, 121, 12, 75, 47,
     39, 54,   24,   22,   45,   15,  7, 152, 122, 26, 76,  48,  14,  55, 25,  41,  46, 16},
    {36, 3034, 2434, 1914, 1354, 1054, 6,  24,  50,  76, 102, 128, 154, 6,  151, 121, 6,  75, 47,
     46, 54,   24,   2,    45,   15,   14, 152, 122, 34, 76,  48,  10,  55, 25,  64,  46, 16},
    {37, 3196, 2566, 1992, 1426, 1096, 6, 28,  54,  80, 106, 132, 158, 17, 152, 122, 29, 74, 46,
     49, 54,   24,   24,   45,   15,   4, 153, 123, 14, 75,  47,  10,  55, 25,  46,  46, 16},
    {38, 3362, 2702, 2102, 1502, 1142, 6,  32,  58,  84, 110, 136, 162, 4,  152, 122, 13, 74, 46,
     48, 54,   24,   42,   45,   15,   18, 153, 123, 32, 75,  47,  14,  55, 25,  32,  46, 16},
    {39, 3532, 2812, 2216, 1582, 1222, 6, 26,  54,  82, 110, 138, 166, 20, 147, 117, 40, 75, 47,
     43, 54,   24,   10,   45,   15,   4, 148, 118, 7,  76,  48,  22,  55, 25,  67,  46, 16},
    {40, 3706, 2956, 2334, 1666, 1276, 6, 30,  58,  86, 114, 142, 170, 19, 148, 118, 18, 75, 47,
     34, 54,   24,   20,   45,   15,   6, 149, 119, 31, 76,  48,  34,  55, 25,  61,  46, 16},
};

// Each width array is indexed by version group, 0 to 2. The widths feed both the cost estimate and
// the written stream, so the best segmentation of one input can differ from group to group.
const int nIndicatorLenNumeral[3] = {10, 12, 14};
const int nIndicatorLenAlphabet[3] = {9, 11, 13};
// Eight bits count up to 255 bytes. The larger groups share one width, so 8-bit costs are the same
// in both.
const int nIndicatorLen8Bit[3] = {8, 16, 16};
// These fields count two-byte characters, so 8 bits cover 255 characters or 510 source bytes.
const int nIndicatorLenKanji[3] = {8, 10, 12};

namespace {

// Bit 8 is part of the constant so that the XOR in MakeGaloisField also clears the overflow bit.
// Changing it changes every error-correction codeword.
constexpr int kPrimitivePolynomial = 0x11D; // x^8 + x^4 + x^3 + x^2 + 1

// The two arrays are inverses over the nonzero elements: antilog[i] is alpha to the power i, with
// alpha = 2, and log leads back to i. For example antilog[8] is 29 and log[29] is 8.
struct GaloisField {
    unsigned char antilog[256];
    unsigned char log[256];
};

constexpr GaloisField MakeGaloisField() {
    // The zero fill also sets log[0], which the loop never writes. Zero has no logarithm, so code
    // that looks up a log has to test for zero first.
    GaloisField field{};
    int value = 1;
    // The powers of alpha run through all 255 nonzero values before they return to 1, so each log
    // entry from 1 to 255 is set exactly once.
    for (int i = 0; i < 255; ++i) {
        field.antilog[i] = static_cast<unsigned char>(value);
        field.log[value] = static_cast<unsigned char>(i);
        value <<= 1;
        // Doubling 0x80 gives 0x100, which reduces to 0x1D. This keeps the value below 256, so it
        // is always a valid index into log.
        if (value & 0x100) value ^= kPrimitivePolynomial;
    }
    // Exponents repeat with period 255, so this slot equals slot 0. The loop must not reach it,
    // because it would then overwrite log[1] with 255.
    field.antilog[255] = 1;
    return field;
}

// It has to stand before the generators, whose compile-time evaluation reads it.
constexpr GaloisField kField = MakeGaloisField();

constexpr unsigned char GfMultiply(unsigned char a, unsigned char b) {
    // Without this test the filler log[0] = 0 would make zero behave like 1.
    if (a == 0 || b == 0) return 0;
    // Multiplying adds exponents: 128 * 2 is 7 + 1 = 8, which gives 29. Logs of 200 and 100 add up
    // to 300 and wrap to 45.
    return kField.antilog[(kField.log[a] + kField.log[b]) % 255];
}

// The size is a template parameter, so each generator is an object of exactly N bytes that byRSExp
// can point to.
template <int N>
struct Generator {
    unsigned char exponent[N];
};

// The product of (x - alpha^i) for i = 0 ... N-1, as exponents, highest degree first, without
// the leading 1.
template <int N>
constexpr Generator<N> MakeGenerator() {
    unsigned char coef[N + 1] = {}; // coef[k]: coefficient of x^k
    // Starts with the polynomial 1. After pass i the array holds the product of the first i + 1
    // factors, with a leading 1 in coef[i + 1].
    coef[0] = 1;
    for (int i = 0; i < N; ++i) {
        // Subtraction and addition are both XOR in this field, so multiplying by (x - root) means
        // shifting the coefficients up one place and XORing in the old ones times root.
        unsigned char root = kField.antilog[i];
        // Runs downward so that coef[k - 1] still holds its value from the previous pass; going
        // upward would mix in coefficients already updated.
        for (int k = i + 1; k > 0; --k)
            coef[k] = static_cast<unsigned char>(coef[k - 1] ^ GfMultiply(coef[k], root));
        // The constant term comes last because the step for k = 1 needs its old value. For N = 2
        // the passes give x + 1 and then x^2 + 3x + 2, stored as the exponents 25 and 1.
        coef[0] = GfMultiply(coef[0], root);
    }
    Generator<N> generator{};
    // Reversing the order lines entry j up with work byte j + 1 in GetRSCodeWord, where the
    // omitted leading 1 cancels the byte shifted out. Taking logs is valid because no coefficient
    // is zero: a Reed-Solomon generator of degree N must have all N + 1 terms nonzero to reach the
    // code's minimum distance.
    for (int j = 0; j < N; ++j)
        generator.exponent[j] = kField.log[coef[N - 1 - j]];
    return generator;
}

// The number is the count of error-correction codewords per block. Version 1, for instance, uses
// 26 - 19 = 7, 26 - 16 = 10, 26 - 13 = 13 and 26 - 9 = 17. A further size needs a definition here
// and its pointer in the matching slot of byRSExp.
constexpr Generator<7> byRSExp7 = MakeGenerator<7>();
constexpr Generator<10> byRSExp10 = MakeGenerator<10>();
constexpr Generator<13> byRSExp13 = MakeGenerator<13>();
constexpr Generator<15> byRSExp15 = MakeGenerator<15>();
constexpr Generator<16> byRSExp16 = MakeGenerator<16>();
constexpr Generator<17> byRSExp17 = MakeGenerator<17>();
constexpr Generator<18> byRSExp18 = MakeGenerator<18>();
constexpr Generator<20> byRSExp20 = MakeGenerator<20>();
constexpr Generator<22> byRSExp22 = MakeGenerator<22>();
constexpr Generator<24> byRSExp24 = MakeGenerator<24>();
constexpr Generator<26> byRSExp26 = MakeGenerator<26>();
constexpr Generator<28> byRSExp28 = MakeGenerator<28>();
constexpr Generator<30> byRSExp30 = MakeGenerator<30>();
constexpr Generator<32> byRSExp32 = MakeGenerator<32>();
constexpr Generator<34> byRSExp34 = MakeGenerator<34>();
constexpr Generator<36> byRSExp36 = MakeGenerator<36>();
constexpr Generator<38> byRSExp38 = MakeGenerator<38>();
constexpr Generator<40> byRSExp40 = MakeGenerator<40>();
constexpr Generator<42> byRSExp42 = MakeGenerator<42>();
constexpr Generator<44> byRSExp44 = MakeGenerator<44>();
constexpr Generator<46> byRSExp46 = MakeGenerator<46>();
constexpr Generator<48> byRSExp48 = MakeGenerator<48>();
constexpr Generator<50> byRSExp50 = MakeGenerator<50>();
constexpr Generator<52> byRSExp52 = MakeGenerator<52>();
constexpr Generator<54> byRSExp54 = MakeGenerator<54>();
constexpr Generator<56> byRSExp56 = MakeGenerator<56>();
constexpr Generator<58> byRSExp58 = MakeGenerator<58>();
constexpr Generator<60> byRSExp60 = MakeGenerator<60>();
constexpr Generator<62> byRSExp62 = MakeGenerator<62>();
constexpr Generator<64> byRSExp64 = MakeGenerator<64>();
constexpr Generator<66> byRSExp66 = MakeGenerator<66>();
constexpr Generator<68> byRSExp68 = MakeGenerator<68>();

} // namespace

// These two bind to the arrays inside kField instead of copying them, so the encoder divides with
// the same field that built the generators.
const unsigned char (&byExpToInt)[256] = kField.antilog;
// Entry 0 is only the zero fill, which is why GetRSCodeWord tests the leading byte before looking
// it up.
const unsigned char (&byIntToExp)[256] = kField.log;

// The index is the codeword count itself, so the position of each entry matters and the 69 slots
// run from 0 to the largest size, 68. Null marks a size without a generator. GetRSCodeWord uses
// the pointer as it finds it, so every block layout in QR_VersonInfo has to give a size that is
// filled in here.
const unsigned char* const byRSExp[69] = {
    nullptr,            // 0
    nullptr,            // 1
    nullptr,            // 2
    nullptr,            // 3
    nullptr,            // 4
    nullptr,            // 5
    nullptr,            // 6
    byRSExp7.exponent,  // 7
    nullptr,            // 8
    nullptr,            // 9
    byRSExp10.exponent, // 10
    nullptr,            // 11
    nullptr,            // 12
    byRSExp13.exponent, // 13
    nullptr,            // 14
    byRSExp15.exponent, // 15
    byRSExp16.exponent, // 16
    byRSExp17.exponent, // 17
    byRSExp18.exponent, // 18
    nullptr,            // 19
    byRSExp20.exponent, // 20
    nullptr,            // 21
    byRSExp22.exponent, // 22
    nullptr,            // 23
    byRSExp24.exponent, // 24
    nullptr,            // 25
    byRSExp26.exponent, // 26
    nullptr,            // 27
    byRSExp28.exponent, // 28
    nullptr,            // 29
    byRSExp30.exponent, // 30
    nullptr,            // 31
    byRSExp32.exponent, // 32
    nullptr,            // 33
    byRSExp34.exponent, // 34
    nullptr,            // 35
    byRSExp36.exponent, // 36
    nullptr,            // 37
    byRSExp38.exponent, // 38
    nullptr,            // 39
    byRSExp40.exponent, // 40
    nullptr,            // 41
    byRSExp42.exponent, // 42
    nullptr,            // 43
    byRSExp44.exponent, // 44
    nullptr,            // 45
    byRSExp46.exponent, // 46
    nullptr,            // 47
    byRSExp48.exponent, // 48
    nullptr,            // 49
    byRSExp50.exponent, // 50
    nullptr,            // 51
    byRSExp52.exponent, // 52
    nullptr,            // 53
    byRSExp54.exponent, // 54
    nullptr,            // 55
    byRSExp56.exponent, // 56
    nullptr,            // 57
    byRSExp58.exponent, // 58
    nullptr,            // 59
    byRSExp60.exponent, // 60
    nullptr,            // 61
    byRSExp62.exponent, // 62
    nullptr,            // 63
    byRSExp64.exponent, // 64
    nullptr,            // 65
    byRSExp66.exponent, // 66
    nullptr,            // 67
    byRSExp68.exponent, // 68
};
