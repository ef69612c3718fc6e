// Every symbol of the corpus goes through zxing-cpp and must give back its input exactly.
#include "qr_symbol_check.h"
#include "qrencode/qr_tables.h"
#include "repeat_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

namespace {

// Includes the zero byte, so this text has to travel with its size and not as a C string.
std::string AllByteValues() {
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    return all;
}

// Bytes that are all of the 8-bit class (no digits, capitals or kanji pairs).
std::string LowerCase(int length) {
    std::string text;
    for (int i = 0; i < length; ++i)
        text += static_cast<char>('a' + i % 26);
    return text;
}

struct Case {
    // Not owned: a name built at run time must stay alive until ExpectDecodes returns.
    const char* name;
    std::string data;
    int level;
    // 0 leaves the choice to the encoder, which then takes the smallest version that fits.
    int version; // requested
    int autoExtend;
    // -1 asks for the automatic choice; 0 is a real mask, so it can't serve as the default.
    int mask;
    int expectVersion; // 0: not checked
};

// A failed ASSERT returns from this function only, so the caller's loop still runs the remaining
// cases.
void ExpectDecodes(const Case& c) {
    SCOPED_TRACE(c.name);
    auto qr = std::make_unique<CQR_Encode>();
    ASSERT_EQ(qr->EncodeData(c.level, c.version, c.autoExtend, c.mask, c.data.data(),
                             static_cast<int>(c.data.size())),
              1);
    if (c.expectVersion != 0) {
        EXPECT_EQ(qr->m_iVersion, c.expectVersion);
    }
    if (c.mask >= 0) {
        EXPECT_EQ(qr->m_iMask, c.mask);
    }
    // The comparison is on raw bytes, so it holds however the encoder split the text into
    // segments. The optional must be checked before it is read, as it is empty when nothing was
    // decoded.
    std::optional<Bytes> decoded = DecodeQrMatrix(*qr);
    ASSERT_TRUE(decoded.has_value()) << "version " << qr->m_iVersion << " mask " << qr->m_iMask;
    EXPECT_EQ(*decoded, TextBytes(c.data));
}

TEST(QrSymbolDecode, ModesAloneAndMixed) {
    // The row expecting version 38 also proves the joining: as one alphanumeric segment, 3000
    // characters take 4 + 13 + 16500 = 16517 bits, while 1500 digit and 1500 letter segments would
    // take 1500 * (22 + 23) = 67500, more than any symbol holds.
    const Case cases[] = {
        {"numeric", "0123456789", kQrLevelM, 0, 1, -1, 1},
        {"alphanumeric, all 45", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:", kQrLevelM, 0, 1,
         -1, 0},
        {"lower case", "hello, world", kQrLevelM, 0, 1, -1, 0},
        {"every byte value", AllByteValues(), kQrLevelM, 0, 1, -1, 0},
        {"Shift JIS kanji", "\x93\xfa\x96\x7b\x8c\xea\x83\x65\x83\x4c\x83\x58\x83\x67", kQrLevelM,
         0, 1, -1, 0},
        {"UTF-8 lead bytes taken as kanji", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e ok", kQrLevelM, 0,
         1, -1, 0},
        {"lone kanji lead byte last", "AB\x81", kQrLevelM, 0, 1, -1, 0},
        {"kanji boundary pairs", "\x9f\xfc\xeb\xbf\x9f\xfd\xeb\xc0\x81\x40\xe0\x40", kQrLevelM, 0,
         1, -1, 0},
        // One row per merge rule of the segmentation (segmentation_test shows the lists).
        {"merge as alphanumeric", "A1B", kQrLevelM, 0, 1, -1, 0},
        {"backward fold", "aB123", kQrLevelM, 0, 1, -1, 0},
        {"forward fold", "123Ba", kQrLevelM, 0, 1, -1, 0},
        {"absorption into 8-bit", "a1b", kQrLevelM, 0, 1, -1, 0},
        {"receipt text",
         "Order 4711 - 2x COFFEE 3.80 EUR\nTotal: 7.60\nhttps://example.com/r?id=4711", kQrLevelM,
         0, 1, -1, 0},
        {"3000 step-1 segments joined", Repeat("0A", 3000), kQrLevelM, 0, 1, -1, 38},
        {"level L", "LEVEL L TEXT 123", kQrLevelL, 0, 1, -1, 0},
        {"level Q", "level q text 123", kQrLevelQ, 0, 1, -1, 0},
        {"level H", "LEVEL H 1234567890", kQrLevelH, 0, 1, -1, 0},
    };
    for (const Case& c : cases)
        ExpectDecodes(c);
}

// Lower-case text of exactly the 8-bit capacity of each version at level M.
TEST(QrSymbolDecode, EveryVersionByDataLength) {
    for (int v = 1; v <= 40; ++v) {
        const int indicator = v <= 9 ? 8 : 16;
        // The 4 is the mode indicator, and the division drops the bits that don't fill a byte.
        // Version 1 has 16 data codewords at M: (128 - 4 - 8) / 8 gives 14 bytes. A full symbol
        // also makes the automatic version land on v and not on a larger one.
        const int capacity =
            (QR_VersonInfo[v][kQrVerDataWords + kQrLevelM] * 8 - 4 - indicator) / 8;
        const std::string name = "version " + std::to_string(v);
        ExpectDecodes({name.c_str(), LowerCase(capacity), kQrLevelM, 0, 1, -1, v});
    }
}

TEST(QrSymbolDecode, EveryFixedMaskAndTheAutomaticChoice) {
    // Starts at -1 so that the automatic choice runs on the same text and version as the eight
    // fixed masks.
    for (int mask = -1; mask <= 7; ++mask) {
        const std::string name = "mask " + std::to_string(mask);
        ExpectDecodes({name.c_str(), "MASK TEST 0123456789 mixed text", kQrLevelM, 7, 0, mask, 7});
    }
}

TEST(QrSymbolDecode, RequestedVersions) {
    // 4 + 8 + 960 = 972 bits, or 122 codewords: too many for version 6 at M, which has 108, but
    // within the 124 of version 7.
    const std::string needs7 = LowerCase(120); // 8-bit, version 7 at level M
    // A requested version larger than needed is kept, not shrunk; one that is too small grows only
    // because autoExtend is 1.
    const Case cases[] = {
        {"short data in requested version 10", "HI", kQrLevelM, 10, 0, -1, 10},
        {"requested 5 extended to 7", needs7, kQrLevelM, 5, 1, -1, 7},
        {"requested 40", "X", kQrLevelH, 40, 0, -1, 40},
    };
    for (const Case& c : cases)
        ExpectDecodes(c);
}

TEST(QrSymbolDecode, CapacityBoundaries) {
    // One more character would overflow each of these. Version 40-L holds 23648 bits: 7089 digits
    // take 4 + 14 + 23630, exactly that, and 2953 bytes take 4 + 16 + 23624 = 23644. The kanji
    // length is given in bytes, two per character.
    const Case cases[] = {
        {"2953 bytes at L", LowerCase(2953), kQrLevelL, 0, 1, -1, 40},
        {"2331 bytes at M", LowerCase(2331), kQrLevelM, 0, 1, -1, 40},
        {"7089 digits at L", std::string(7089, '7'), kQrLevelL, 0, 1, -1, 40},
        {"4296 alphanumerics at L", Repeat("AB", 4296), kQrLevelL, 0, 1, -1, 40},
        {"1817 kanji at L", Repeat("\x88\x9f", 2 * 1817), kQrLevelL, 0, 1, -1, 40},
    };
    for (const Case& c : cases)
        ExpectDecodes(c);
}

// Runs of every class in random order and length, so that the merge rules meet each other in
// many arrangements; a fixed seed keeps the corpus the same on every run.
TEST(QrSymbolDecode, RandomMixesOfEveryClass) {
    std::mt19937 random(20261222);
    // The generator's sequence is fixed by the C++ standard, but that of the library distributions
    // is not; plain modulo keeps the corpus equal across standard libraries. n must be positive.
    auto pick = [&](int n) { return static_cast<int>(random() % n); };
    const std::string digits = "0123456789", capitals = "ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:",
                      lower = "abcdefghijklmnopqrstuvwxyz,;!?";
    for (int round = 0; round < 60; ++round) {
        std::string data;
        // The last ten rounds may be long, which reaches versions with wider count indicators and
        // so different merge costs.
        const int target = 1 + pick(round < 50 ? 120 : 1500);
        while (static_cast<int>(data.size()) < target) {
            // Every third round has runs of at most 3, where merging often pays; the others reach
            // 14, long enough to keep segments apart.
            const int run = 1 + pick(round % 3 == 0 ? 3 : 14);
            const int kind = pick(5);
            for (int i = 0; i < run; ++i) {
                if (kind == 0) data += digits[pick(10)];
                if (kind == 1) data += capitals[pick(static_cast<int>(capitals.size()))];
                if (kind == 2) data += lower[pick(static_cast<int>(lower.size()))];
                if (kind == 3) { // a Shift JIS pair
                    // Lead bytes are 0x81 to 0x9F or 0xE0 to 0xEA and second bytes 0x40 to 0xBE,
                    // so each pair is in the kanji class and stays below the upper limit 0xEBBF.
                    data += static_cast<char>(pick(2) ? 0x81 + pick(31) : 0xE0 + pick(11));
                    data += static_cast<char>(0x40 + pick(0x7F));
                }
                // Can leave a lead byte at the end of a run, which then pairs with the first byte
                // of the next run if that fits.
                if (kind == 4) data += static_cast<char>(pick(256));
            }
        }
        const std::string name = "round " + std::to_string(round);
        // Levels cycle by 4 and run lengths by 3, so each level meets both short and long runs.
        // The version depends on the mix and is left unchecked.
        ExpectDecodes({name.c_str(), data, round % 4, 0, 1, -1, 0});
    }
}

} // namespace
