// PDF417 segmentation into T, N and B segments and the three compaction modes.
#include "pdf417/pdf417.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Parameter block in the test's own storage; the list and scratch use the work area.
struct Encoder {
    _pdf417param param{};
    // The cursor points at this object's own param, and param.inputText later points into input,
    // so an Encoder must stay where it was built: a copy would still refer to the first object's
    // storage.
    _pdf417class cursor{0, 1, &param};
    _arrayList list{};
    std::string input;

    // Construction already splits the text into segments, so a test can check list and errorCode
    // without producing codewords. The parameter `text` is moved from before the body runs, hence
    // the pointer is taken from input.
    explicit Encoder(std::string text) : input(std::move(text)) {
        pdf417init(&param);
        param.inputText = reinterpret_cast<const unsigned char*>(input.data());
        // The length is passed explicitly, so a zero byte counts as data instead of ending the
        // text.
        param.inputLength = static_cast<int32_t>(input.size());
        listInit(&list);
        breakString(&cursor, &list);
    }

    // "T3 N13 T3": kinds and lengths of the segments.
    std::string segments() {
        std::string out;
        for (int i = 0; i < list.count; ++i) {
            if (!out.empty()) out += ' ';
            // kind is the letter itself, and the length counts input characters: 'T' with 3
            // appends "T3".
            out += listGet(&list, i)->kind + std::to_string(getElementLength(listGet(&list, i)));
        }
        return out;
    }

    // Data codewords from slot 1.
    std::vector<int> codewords() {
        // assemble advances cursor.nextCodeword to one past the last codeword written, which makes
        // it the end of the half-open range below. Slot 0 is left out because it belongs to the
        // length descriptor.
        assemble(&cursor, &list);
        return std::vector<int>(param.codewordArray + 1, param.codewordArray + cursor.nextCodeword);
    }
};

// Builds the string value by value because a literal cannot always hold these inputs: in "\x80c"
// the c would be read as another hex digit, and a string made from "\x00" would be empty.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

TEST(Pdf417Segmentation, SegmentsAndMergingPasses) {
    // The cases come in pairs on either side of a merging threshold. Around a single byte, "ab"
    // and "c" add up to 3 characters and win (T4), while "a" and "b" add up to 2 and lose (B3).
    // After two bytes, four letters are absorbed (B6) but five stand alone (B2 T5).
    struct Case {
        const char* why;
        std::string input;
        const char* segments;
    } cases[] = {
        {"13 digits are numeric", "1234567890123", "N13"},
        {"12 digits: text, numeric by the last pass", "123456789012", "N12"},
        {"7 digits stay text", "1234567", "T7"},
        {"8 digits with a letter stay text", "1234567A", "T8"},
        {"digit run of 13 between text", "abc1234567890123xyz", "T3 N13 T3"},
        {"digit run of 12 between text stays text", "abc123456789012xyz", "T18"},
        {"one byte between text summing to 3 is absorbed", "ab" + Bytes({0x80}) + "c", "T4"},
        {"one byte between text summing to 2: byte takes the short text", "a" + Bytes({0x80}) + "b",
         "B3"},
        {"long text takes a single byte before it", Bytes({0x80}) + "abcde", "T6"},
        {"short text after bytes joins them", Bytes({0x80, 0x81}) + "abcd", "B6"},
        {"long text after bytes stays", Bytes({0x80, 0x81}) + "abcde", "B2 T5"},
        {"bytes absorb short text on both sides", "ab" + Bytes({0x80, 0x81}) + "cd", "B6"},
        {"control characters are text", "a\r\n\tb", "T5"},
        {"zero byte", Bytes({0}), "B1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Encoder(c.input).segments(), c.segments) << c.why;
}

TEST(Pdf417Segmentation, EmptyInputAndFullList) {
    Encoder empty("");
    EXPECT_EQ(empty.list.count, 0);
    EXPECT_TRUE(empty.codewords().empty()); // nextCodeword stays at the length descriptor

    // 1000 alternating text and byte runs need more than 400 segments: refused, not shortened.
    std::string many;
    for (int i = 0; i < 500; ++i)
        many += "ab" + Bytes({0x80, 0x81});
    // codewords() is not called here, so the refusal has to come from breakString itself.
    Encoder full(many);
    EXPECT_EQ(full.param.errorCode, kPdf417InputTooLarge);
}

// Text codewords are written as first * 30 + second, two values to a codeword, with 29 filling an
// odd end. "A!" is A = 0 and shift 29, giving 29, then ! = 10 and filler 29, giving 329. The first
// text segment needs no latch because a symbol starts in text mode, upper case. A 913 shift keeps
// the sub-mode, so "cd" after it is just 2 * 30 + 3, whereas 900 returns to upper case and "xyz"
// needs its lower latch 27 again.
TEST(Pdf417Compaction, CodewordsOfWorkedCases) {
    struct Case {
        const char* why;
        std::string input;
        std::vector<int> codewords;
    } cases[] = {
        {"ABC: 0*30+1, 2*30+29, no latch", "ABC", {1, 89}},
        {"A! shifts to punctuation", "A!", {29, 329}},
        {"A!!! latches: 28 25 then punctuation", "A!!!", {0 * 30 + 28, 25 * 30 + 10, 10 * 30 + 10}},
        {"lower latch, then alpha shift", "abC", {27 * 30 + 0, 1 * 30 + 27, 2 * 30 + 29}},
        {"lower to alpha latch (28 28) before two alpha",
         "aBCD",
         {27 * 30 + 0, 28 * 30 + 28, 1 * 30 + 2, 3 * 30 + 29}},
        {"mixed latch and alpha latch back", "A1B", {0 * 30 + 28, 1 * 30 + 28, 1 * 30 + 29}},
        {"space in every sub-mode", "a b", {27 * 30 + 0, 26 * 30 + 1}},
        {"byte shift inside text after an even count",
         "ab" + Bytes({0x80}) + "cd",
         {27 * 30 + 0, 1 * 30 + 29, 913, 128, 2 * 30 + 3}},
        {"byte shift after an odd count pads with 29",
         "abc" + Bytes({0x80}) + "d",
         {27 * 30 + 0, 1 * 30 + 2, 913, 128, 3 * 30 + 29}},
        {"13 digits: 902 and base 900 of 11234567890123",
         "1234567890123",
         {902, 17, 110, 836, 811, 223}},
        {"6 bytes: 924 and base 900 of 0x808182838485",
         Bytes({0x80, 0x81, 0x82, 0x83, 0x84, 0x85}),
         {924, 215, 318, 502, 193, 33}},
        {"7 bytes: 901, five codewords, one byte",
         Bytes({0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86}),
         {901, 215, 318, 502, 193, 33, 0x86}},
        {"zero byte in byte mode", Bytes({0}), {901, 0}},
        {"second text segment latches with 900",
         "abc1234567890123xyz",
         {27 * 30 + 0, 1 * 30 + 2, 902, 17, 110, 836, 811, 223, 900, 27 * 30 + 23, 24 * 30 + 25}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Encoder(c.input).codewords(), c.codewords) << c.why;
}

TEST(Pdf417Compaction, NumericGroupsOf44Digits) {
    // 44 digits are one group of 15 codewords (base 900 of 1 followed by 44 zeros, computed
    // with big integers); a 45th digit is a group of its own: "17" is one codeword.
    std::vector<int> cw = Encoder(std::string(44, '0') + "7").codewords();
    // The 1 put before each group keeps its leading zeros; without it, 44 zeros would have the
    // value 0 and their number would be lost.
    EXPECT_EQ(cw, (std::vector<int>{902, 437, 111, 716, 132, 444, 118, 179, 92, 496, 847, 486, 144,
                                    523, 411, 100, 17}));
}

TEST(Pdf417Compaction, OverflowSetsTheErrorAndWritesNothing) {
    struct Case {
        const char* why;
        std::string input;
    } cases[] = {
        {"text of 1420 letters alternating case",
         [] {
             // Each capital between small letters costs a shift, so a pair takes three values: 1 +
             // 710 * 3 = 2131 values, or 1066 codewords, more than the 925 data slots.
             std::string s;
             for (int i = 0; i < 710; ++i)
                 s += "aB";
             return s;
         }()},
        {"1120 bytes", std::string(1120, '\x80')},
        {"1420 digits fit (474 codewords), so 1380 digits and bytes do not",
         std::string(1380, '1') + std::string(40, '\x80') + std::string(600, '\x81')},
    };
    for (const Case& c : cases) {
        Encoder e(c.input);
        // Called only to run assemble; the returned codewords are not needed.
        e.codewords();
        EXPECT_EQ(e.param.errorCode, kPdf417InputTooLarge) << c.why;
        // nextCodeword is one past the last used slot, so 926 is the highest value that still
        // leaves two slots for error correction.
        EXPECT_LT(e.cursor.nextCodeword, 927) << c.why;
    }
}

// Data codewords may fill slots up to 925, leaving two for the least error correction. After
// the descriptor and the latch 901, 1108 bytes take 184 * 5 + 4 = 924 codewords: the last slot.
TEST(Pdf417Compaction, DataFillsTheLastDataSlotAndNoMore) {
    struct Case {
        // One byte more makes the tail 5 codewords, 925 in all after the latch, one too many. The
        // byte run is then refused as a whole: nextCodeword stays at 2, just after the latch, with
        // none of the 184 full groups kept.
        int bytes, errorCode, nextCodeword;
    } cases[] = {{1108, kPdf417Ok, 926}, {1109, kPdf417InputTooLarge, 2}};
    for (const Case& c : cases) {
        Encoder e(std::string(static_cast<size_t>(c.bytes), '\x80'));
        e.codewords();
        EXPECT_EQ(e.param.errorCode, c.errorCode) << c.bytes;
        EXPECT_EQ(e.cursor.nextCodeword, c.nextCodeword) << c.bytes;
    }
}

TEST(Pdf417Compaction, CharacterClasses) {
    // The array has eight elements: the written \x00 at index 6 is data, and the terminator at
    // index 7 lies at the limit of 7 passed below.
    const unsigned char text[] = " ,;&\n\x80\x00";
    // The expected number combines class flags with the character's value in the low bits. One
    // value serves every class flagged, such as 26 for a space in three sub-modes. The byte flag
    // is what tells a real zero byte from the plain 0 returned at the limit.
    struct Case {
        int index;
        int expected;
    } cases[] = {
        {0, kClassAlpha | kClassLower | kClassMixed | 26},
        {1, kClassMixed | kClassPunctuation | 13},
        {2, kClassPunctuation | 0},
        {3, kClassMixed | 10},
        {4, kClassPunctuation | 15},
        {5, kClassByte | 0x80},
        {6, kClassByte | 0},
        {7, 0}, // at the limit
    };
    for (const Case& c : cases)
        EXPECT_EQ(getTextTypeAndValue(text, 7, c.index), c.expected) << c.index;
}

} // namespace
