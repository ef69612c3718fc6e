// ESC t code tables: each known table gives the characters its code page defines, the ones
// with no real table here are unknown and print '?', and ASCII passes through every table.
#include "code_pages.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// One expected decoding. A codepoint of '?' marks a byte that the table, though known, leaves
// without a character, such as 0x80 in table 1.
struct ByteCase {
    int table;
    uint8_t byte;
    uint32_t codepoint;
};

TEST(VirtualPrinterCodePages, KnownTablesGiveTheirCodePagesCharacters) {
    // Rows for related tables pick bytes that tell them apart: U+0410 sits at 0x80 in table 17 but
    // at 0xC0 in both 46 and 53, so 53 also has a row for 0x8D.
    const ByteCase cases[] = {
        {0, 0x80, 0x00C7},  {0, 0xE1, 0x00DF},  {0, 0xFE, 0x25A0},  {1, 0xA1, 0xFF61},
        {1, 0xB1, 0xFF71},  {1, 0xDF, 0xFF9F},  {1, 0x80, '?'},     {1, 0xE0, '?'},
        {2, 0x80, 0x00C7},  {2, 0xD5, 0x0131},  {3, 0x84, 0x00E3},  {3, 0x8E, 0x00C3},
        {4, 0x84, 0x00C2},  {4, 0x86, 0x00B6},  {5, 0x9B, 0x00F8},  {5, 0xAF, 0x00A4},
        {11, 0x86, 0x0386}, {11, 0xD6, 0x03B1}, {13, 0x8D, 0x0131}, {13, 0x98, 0x0130},
        {13, 0x9E, 0x015E}, {13, 0xD5, 0x20AC}, {14, 0x80, 0x0391}, {14, 0x98, 0x03B1},
        {15, 0xC1, 0x0391}, {15, 0xE1, 0x03B1}, {15, 0xAE, '?'},    {16, 0x80, 0x20AC},
        {16, 0xE9, 0x00E9}, {16, 0x81, '?'},    {17, 0x80, 0x0410}, {17, 0xE0, 0x0440},
        {17, 0xF0, 0x0401}, {18, 0xA5, 0x0105}, {19, 0xD5, 0x20AC}, {19, 0x80, 0x00C7},
        {33, 0x80, 0x0106}, {33, 0x83, 0x0101}, {34, 0x80, 0x0452}, {34, 0x81, 0x0402},
        {35, 0x8B, 0x00D0}, {35, 0x8D, 0x00DE}, {36, 0x80, 0x05D0}, {37, 0xB0, 0x0660},
        {38, 0x86, 0x0386}, {38, 0x80, '?'},    {39, 0xA1, 0x0104}, {39, 0xB1, 0x0105},
        {40, 0xA4, 0x20AC}, {40, 0xBD, 0x0153}, {44, 0xF2, 0x0490}, {44, 0xF4, 0x0404},
        {45, 0x8A, 0x0160}, {45, 0xB9, 0x0105}, {46, 0xC0, 0x0410}, {46, 0x88, 0x20AC},
        {47, 0xC1, 0x0391}, {48, 0xD0, 0x011E}, {48, 0xFD, 0x0131}, {49, 0xE0, 0x05D0},
        {50, 0xC7, 0x0627}, {51, 0xC0, 0x0104}, {52, 0xC3, 0x0102}, {52, 0xCC, 0x0300},
        {52, 0x80, 0x20AC}, {53, 0x8D, 0x049A}, {53, 0xC0, 0x0410},
    };
    for (const ByteCase& c : cases) {
        // Needed beside the decoding check: an unknown table also answers '?', so a row like {1,
        // 0x80, '?'} would pass even if table 1 were missing.
        EXPECT_TRUE(CodeTableKnown(c.table)) << c.table;
        EXPECT_EQ(DecodeCodeTableByte(c.table, c.byte), c.codepoint)
            << "table " << c.table << " byte " << std::hex << int(c.byte);
    }
}

TEST(VirtualPrinterCodePages, FullTablesHaveACharacterForEveryUpperByte) {
    // Code pages with no gap (PC857 has two, KZ-1048 one): a converter that holds a
    // character back, or a table decoded short, shows up as '?'.
    for (int table : {0, 2, 3, 4, 5, 14, 17, 19, 34, 35, 36})
        for (int byte = 0x80; byte <= 0xFF; ++byte)
            EXPECT_NE(DecodeCodeTableByte(table, uint8_t(byte)), uint32_t('?'))
                << "table " << table << " byte " << std::hex << byte;
}

TEST(VirtualPrinterCodePages, Pc858IsPc850WithTheEuroSign) {
    // The counter is an int because a uint8_t would wrap from 0xFF to 0 and the loop would never
    // end.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        // The one byte that differs: table 2 gives U+0131 and table 19 gives U+20AC. Both values
        // are pinned in the known-tables test.
        if (byte == 0xD5) continue;
        EXPECT_EQ(DecodeCodeTableByte(19, uint8_t(byte)), DecodeCodeTableByte(2, uint8_t(byte)))
            << std::hex << byte;
    }
}

TEST(VirtualPrinterCodePages, TablesWithNoRealTableAreUnknownAndNeverGuessed) {
    // Named tables with no table to draw them from, then numbers no printer assigns.
    for (int table : {6,  7,  8,  12, 20,  21, 22, 23, 24, 25, 26,  30,     31,
                      32, 41, 42, 43, 255, 9,  27, 54, 99, -1, 256, 1 << 20}) {
        // The out-of-range numbers catch narrowing to a byte: 256 and 1 << 20 would both become 0,
        // a known table.
        EXPECT_FALSE(CodeTableKnown(table)) << table;
        for (int byte : {0x80, 0xA1, 0xC0, 0xFF})
            EXPECT_EQ(DecodeCodeTableByte(table, uint8_t(byte)), uint32_t('?'))
                << "table " << table << " byte " << std::hex << byte;
    }
    // Having a name does not make a table known: 20 and 255 are named here, yet the loop above
    // requires them to be unknown.
    EXPECT_STREQ(CodeTableName(20), "Thai 42");
    EXPECT_STREQ(CodeTableName(255), "User-defined");
    EXPECT_STREQ(CodeTableName(16), "WPC1252");
    EXPECT_EQ(CodeTableName(9), nullptr);
    // Cut to a byte, -1 would be 255 and return "User-defined" instead of null.
    EXPECT_EQ(CodeTableName(-1), nullptr);
}

// Unknown tables (20, 255, 99) are included because their '?' fallback must apply only from 0x80
// up; control codes and 0x7F must come back unchanged too.
TEST(VirtualPrinterCodePages, BytesBelow80AreUntouchedInEveryTable) {
    for (int table : {0, 1, 15, 37, 52, 20, 255, 99})
        for (int byte = 0; byte < 0x80; ++byte)
            EXPECT_EQ(DecodeCodeTableByte(table, uint8_t(byte)), uint32_t(byte))
                << "table " << table << " byte " << byte;
}

} // namespace
