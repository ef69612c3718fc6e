// Character classes, segment lists after the four steps, and the bit stream.
#include "qrencode/qr_encode.h"

#include "repeat_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Segment {
    int mode;
    int length;
    bool operator==(const Segment& o) const { return mode == o.mode && length == o.length; }
};

std::ostream& operator<<(std::ostream& out, const Segment& s) {
    return out << "{" << s.mode << "," << s.length << "}";
}

std::vector<Segment> SegmentsOf(CQR_Encode& qr) {
    std::vector<Segment> list;
    for (int i = 0; i < qr.m_iSegCount; ++i)
        list.push_back({qr.m_bySegMode[i], qr.m_iSegLen[i]});
    return list;
}

constexpr int N = kQrModeNumeral, A = kQrModeAlphabet, B = kQrMode8Bit, K = kQrModeKanji;

TEST(QrSegmentation, CharacterClasses) {
    auto qr = std::make_unique<CQR_Encode>();
    const std::string alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
    for (int c = 0; c < 256; ++c) {
        const bool listed = c != 0 && alphabet.find(static_cast<char>(c)) != std::string::npos;
        EXPECT_EQ(qr->IsAlphabetData(static_cast<unsigned char>(c)), listed) << c;
        EXPECT_EQ(qr->IsNumeralData(static_cast<unsigned char>(c)), c >= '0' && c <= '9') << c;
    }
    for (size_t i = 0; i < alphabet.size(); ++i)
        EXPECT_EQ(qr->AlphabetToBinaly(static_cast<unsigned char>(alphabet[i])), i);

    struct KanjiRow {
        int first, second;
        bool kanji;
    };
    const KanjiRow pairs[] = {
        {0x81, 0x40, true}, {0x80, 0x40, false}, {0x81, 0x3F, false}, {0x81, 0xFF, true},
        {0x9F, 0xFC, true}, {0x9F, 0xFD, false}, {0xA0, 0x40, false}, {0xDF, 0x80, false},
        {0xE0, 0x40, true}, {0xEB, 0xBF, true},  {0xEB, 0xC0, false}, {0xEC, 0x40, false},
    };
    for (const KanjiRow& p : pairs)
        EXPECT_EQ(qr->IsKanjiData(static_cast<unsigned char>(p.first),
                                  static_cast<unsigned char>(p.second)),
                  p.kanji)
            << std::hex << p.first << " " << p.second;
    // the standard's examples: 0x935F -> 0x0D9F, 0xE4AA -> 0x1AAA
    EXPECT_EQ(qr->KanjiToBinaly(0x935F), 0x0D9F);
    EXPECT_EQ(qr->KanjiToBinaly(0xE4AA), 0x1AAA);
    EXPECT_EQ(qr->KanjiToBinaly(0x8140), 0);
    EXPECT_EQ(qr->KanjiToBinaly(0xEBBF), 0x1FFF);
}

TEST(QrSegmentation, BitLengths) {
    struct Row {
        unsigned char mode;
        int length, group, bits;
    };
    const Row rows[] = {
        {N, 10, 0, 4 + 10 + 30 + 4}, {N, 11, 1, 4 + 12 + 30 + 7}, {N, 3, 2, 4 + 14 + 10},
        {A, 5, 0, 4 + 9 + 22 + 6},   {A, 2, 1, 4 + 11 + 11},      {A, 1, 2, 4 + 13 + 6},
        {B, 3, 0, 4 + 8 + 24},       {B, 3, 1, 4 + 16 + 24},      {B, 1, 2, 4 + 16 + 8},
        {K, 4, 0, 4 + 8 + 26},       {K, 2, 1, 4 + 10 + 13},      {K, 6, 2, 4 + 12 + 39},
    };
    auto qr = std::make_unique<CQR_Encode>();
    for (const Row& r : rows)
        EXPECT_EQ(qr->GetBitLength(r.mode, r.length, r.group), r.bits)
            << int(r.mode) << " " << r.length << " " << r.group;
}

TEST(QrSegmentation, SegmentListsAfterTheMerges) {
    struct Row {
        const char* name;
        std::string data;
        std::vector<Segment> segments;
    };
    const Row rows[] = {
        {"one numeric run", "0123456789", {{N, 10}}},
        {"lower case is 8-bit", "abc", {{B, 3}}},
        // U+65C1 twice in UTF-8 (E6 97 81 E6 97 81) pairs up as E697 81E6 9781
        {"UTF-8 text read as kanji pairs", "\xe6\x97\x81\xe6\x97\x81", {{K, 6}}},
        // kanji 25 bits and 8-bit 20 bits cost more than one 8-bit segment of 3 (36 bits)
        {"short kanji runs join 8-bit", "\xe6\x97\xa5\xe6\x9c\xac", {{B, 6}}},
        {"a last lead byte is 8-bit", "\x81", {{B, 1}}},
        {"a lead byte before a low byte is no pair", "\x81\x30", {{B, 2}}},
        // A1 B: merging saves bits; the following alphanumeric joins first
        {"merge as alphanumeric", "A1B", {{A, 3}}},
        // a B 123: folding B into the 8-bit segment before is cheapest
        {"backward fold", "aB123", {{B, 2}, {N, 3}}},
        // 123 B a: B becomes 8-bit with the a after it
        {"forward fold", "123Ba", {{N, 3}, {B, 2}}},
        // a 1 b: one 8-bit segment, the header of the second saved
        {"absorption into 8-bit", "a1b", {{B, 3}}},
        {"long digits stay numeric beside letters", "AB0123456789", {{A, 2}, {N, 10}}},
        {"3000 step-1 segments join into one", Repeat("0A", 3000), {{A, 3000}}},
    };
    for (const Row& r : rows) {
        auto qr = std::make_unique<CQR_Encode>();
        qr->m_iEcLevel = kQrLevelM;
        const int group = r.data.size() > 1000 ? 2 : 0;
        ASSERT_TRUE(qr->EncodeSourceData(r.data.data(), static_cast<int>(r.data.size()), group))
            << r.name;
        EXPECT_EQ(SegmentsOf(*qr), r.segments) << r.name;
    }
}

TEST(QrSegmentation, BitStreams) {
    struct Row {
        const char* name;
        const char* data;
        int bits;
        std::vector<int> words;
    };
    const Row rows[] = {
        // the standard's examples for numeric and alphanumeric mode
        {"01234567", "01234567", 41, {0x10, 0x20, 0x0C, 0x56, 0x61, 0x80}},
        {"AC-42", "AC-42", 41, {0x20, 0x29, 0xCE, 0xE7, 0x21, 0x00}},
        {"ten digits", "0123456789", 48, {0x10, 0x28, 0x0C, 0x56, 0x6A, 0x69}},
        // kanji: 1000 count 1, then 0x0D9F in 13 bits
        {"one kanji", "\x93\x5f", 25, {0x80, 0x16, 0xCF, 0x80}},
        {"8-bit", "ab", 28, {0x40, 0x26, 0x16, 0x20}},
    };
    for (const Row& r : rows) {
        auto qr = std::make_unique<CQR_Encode>();
        ASSERT_TRUE(qr->EncodeSourceData(r.data, static_cast<int>(std::strlen(r.data)), 0));
        EXPECT_EQ(qr->m_iBitCount, r.bits) << r.name;
        EXPECT_EQ(std::vector<int>(qr->m_byDataWords, qr->m_byDataWords + r.words.size()), r.words)
            << r.name;
    }
}

TEST(QrSegmentation, BitStreamLimit) {
    auto qr = std::make_unique<CQR_Encode>();
    EXPECT_EQ(qr->SetBitStream(23640, 0xFF, 8), 23648);
    EXPECT_EQ(qr->m_byDataWords[2955], 0xFF);
    EXPECT_EQ(qr->SetBitStream(23641, 0xFF, 8), -1);
    EXPECT_EQ(qr->SetBitStream(-1, 1, 1), -1);
    // 2954 bytes need 23660 bits: every group overflows
    const std::string bytes(2954, 'x');
    EXPECT_FALSE(qr->EncodeSourceData(bytes.data(), 2954, 2));
    EXPECT_EQ(qr->m_iBitCount, -1);
    // called directly, input beyond the work area or a group beyond the tables is refused
    const std::string digits(kQrMaxInputLength + 1, '1');
    EXPECT_FALSE(qr->EncodeSourceData(digits.data(), kQrMaxInputLength + 1, 2));
    EXPECT_FALSE(qr->EncodeSourceData("1", 1, 3));
}

} // namespace
