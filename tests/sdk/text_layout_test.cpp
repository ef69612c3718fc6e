// Text and layout commands: exact bytes at and beyond every argument bound, the bold dialect,
// the command-mode pause, and the closed link.
#include "command_capture.h"
#include "connection/link_state.h"
#include "escpos_bytes.h"
#include "orvelprintsdk.h"
#include "printer_fixture.h"

#include <chrono>
#include <gtest/gtest.h>

namespace {

// Checks the exact bytes that the text and layout calls write, by pairing a call with the bytes
// the printer should receive. ByteRules builds one table that is used twice: on the open link,
// where the rows must produce their bytes, and on the closed link, where the same calls must
// return 1 and send nothing. Tab stops and bold have tests of their own, because the first needs a
// caller's buffer and the second depends on the command dialect, a global state that earlier calls
// leave behind.
class TextLayout : public PrinterOnDeviceFile {};

// The lambdas capture nothing, so the rows stay valid after this function returns. A row added
// here is also run on the closed link, so its call must return 1 there.
std::vector<CommandCase> ByteRules() {
    // Arguments are folded into bytes by plain arithmetic. SetSizechar(1,1,1,1) is 0x10 + 0x20 +
    // 0x80 + 0x01 = 0xB1. In SetSizetext(9,3) the 9 counts as 1 and gives a low half of 0, and the
    // 3 gives a high half of 2, hence 0x20. SetLeftmargin(576) is 2 * 256 + 64, sent as 0x40,
    // 0x02. For -300 the low byte is 0xD4, and -300 / 256 truncates to -1, sent as 0xFF.
    return {
        // print mode: font is 0 or 1 only
        {"SetFont(0)", [] { return SetFont(0); }, {ESC, 0x21, 0x00}},
        {"SetFont(-3)", [] { return SetFont(-3); }, {ESC, 0x21, 0x00}},
        {"SetFont(7)", [] { return SetFont(7); }, {ESC, 0x21, 0x01}},
        // print mode bits; values above 1 count as 1, below 1 wrap in the sum
        {"SetSizechar(1,1,0,0)", [] { return SetSizechar(1, 1, 0, 0); }, {ESC, 0x21, 0x30}},
        {"SetSizechar(5,0,0,3)", [] { return SetSizechar(5, 0, 0, 3); }, {ESC, 0x21, 0x11}},
        {"SetSizechar(1,1,1,1)", [] { return SetSizechar(1, 1, 1, 1); }, {ESC, 0x21, 0xB1}},
        {"SetSizechar(0,0,0,-1)", [] { return SetSizechar(0, 0, 0, -1); }, {ESC, 0x21, 0xFF}},
        // two-byte print mode: d is added unclamped
        {"SetSizechinese(1,1,1,0)", [] { return SetSizechinese(1, 1, 1, 0); }, {FS, 0x21, 0x8C}},
        {"SetSizechinese(0,0,0,3)", [] { return SetSizechinese(0, 0, 0, 3); }, {FS, 0x21, 0x03}},
        {"SetSizechinese(9,9,9,0)", [] { return SetSizechinese(9, 9, 9, 0); }, {FS, 0x21, 0x8C}},
        // character size: above 8 counts as 1, no lower bound
        {"SetSizetext(2,2)", [] { return SetSizetext(2, 2); }, {GS, 0x21, 0x11}},
        {"SetSizetext(9,3)", [] { return SetSizetext(9, 3); }, {GS, 0x21, 0x20}},
        {"SetSizetext(8,8)", [] { return SetSizetext(8, 8); }, {GS, 0x21, 0x77}},
        {"SetSizetext(0,1)", [] { return SetSizetext(0, 1); }, {GS, 0x21, 0xFF}},
        // justification
        {"SetAlignment(2)", [] { return SetAlignment(2); }, {ESC, 0x61, 0x02}},
        {"SetAlignment(3)", [] { return SetAlignment(3); }, {ESC, 0x61, 0x02}},
        {"SetAlignment(5)", [] { return SetAlignment(5); }, {ESC, 0x61, 0x02}},
        {"SetAlignment(-1)", [] { return SetAlignment(-1); }, {ESC, 0x61, 0xFF}},
        {"SetAlignmentLeftRight(2)", [] { return SetAlignmentLeftRight(2); }, {ESC, 0x61, 0x0A}},
        {"SetAlignmentLeftRight(1)", [] { return SetAlignmentLeftRight(1); }, {ESC, 0x61, 0x08}},
        {"SetAlignmentLeftRight(3)", [] { return SetAlignmentLeftRight(3); }, {ESC, 0x61, 0x08}},
        // underline: two different rules for the same command
        {"SetUline(2)", [] { return SetUline(2); }, {ESC, 0x2D, 0x02}},
        {"SetUline(3)", [] { return SetUline(3); }, {ESC, 0x2D, 0x00}},
        {"SetUline(-1)", [] { return SetUline(-1); }, {ESC, 0x2D, 0x00}},
        {"SetUnderline(2)", [] { return SetUnderline(2); }, {ESC, 0x2D, 0x02}},
        {"SetUnderline(3)", [] { return SetUnderline(3); }, {ESC, 0x2D, 0x00}},
        {"SetUnderline(-1)", [] { return SetUnderline(-1); }, {ESC, 0x2D, 0xFF}},
        // on/off commands: only 1 turns on
        {"SetItalic(1)", [] { return SetItalic(1); }, {ESC, 0x25, 0x47}},
        {"SetItalic(2)", [] { return SetItalic(2); }, {ESC, 0x25, 0x48}},
        {"SetWhitemodel(1)", [] { return SetWhitemodel(1); }, {GS, 0x42, 0x01}},
        {"SetWhitemodel(2)", [] { return SetWhitemodel(2); }, {GS, 0x42, 0x00}},
        {"SetRotate(1)", [] { return SetRotate(1); }, {ESC, 0x56, 0x01}},
        {"SetRotate(-1)", [] { return SetRotate(-1); }, {ESC, 0x56, 0x00}},
        {"SetDirection(1)", [] { return SetDirection(1); }, {ESC, 0x7B, 0x01}},
        {"SetDirection(0)", [] { return SetDirection(0); }, {ESC, 0x7B, 0x00}},
        // spacing: upper bounds only
        {"SetLinespace(127)", [] { return SetLinespace(127); }, {ESC, 0x33, 0x7F}},
        {"SetLinespace(128)", [] { return SetLinespace(128); }, {ESC, 0x33, 0x7F}},
        {"SetLinespace(200)", [] { return SetLinespace(200); }, {ESC, 0x33, 0x7F}},
        {"SetLinespace(-2)", [] { return SetLinespace(-2); }, {ESC, 0x33, 0xFE}},
        {"SetSpacechar(64)", [] { return SetSpacechar(64); }, {ESC, 0x20, 0x40}},
        {"SetSpacechar(65)", [] { return SetSpacechar(65); }, {ESC, 0x20, 0x40}},
        {"SetSpacechar(3)", [] { return SetSpacechar(3); }, {ESC, 0x20, 0x03}},
        {"SetSpacechinese(64,65)", [] { return SetSpacechinese(64, 65); }, {FS, 0x53, 0x40, 0x40}},
        {"SetSpacechinese(-1,5)", [] { return SetSpacechinese(-1, 5); }, {FS, 0x53, 0xFF, 0x05}},
        // left margin: little-endian, replaced by 0 above 576, high byte by truncating division
        {"SetLeftmargin(576)", [] { return SetLeftmargin(576); }, {GS, 0x4C, 0x40, 0x02}},
        {"SetLeftmargin(577)", [] { return SetLeftmargin(577); }, {GS, 0x4C, 0x00, 0x00}},
        {"SetLeftmargin(-1)", [] { return SetLeftmargin(-1); }, {GS, 0x4C, 0xFF, 0x00}},
        {"SetLeftmargin(-300)", [] { return SetLeftmargin(-300); }, {GS, 0x4C, 0xD4, 0xFF}},
        // code page: both commands in one write
        {"SetCodepage(10,26)",
         [] { return SetCodepage(10, 26); },
         {ESC, 0x52, 0x0A, ESC, 0x74, 0x1A}},
        {"SetCodepage(11,27)",
         [] { return SetCodepage(11, 27); },
         {ESC, 0x52, 0x00, ESC, 0x74, 0x00}},
        {"SetCodepage(-1,-2)",
         [] { return SetCodepage(-1, -2); },
         {ESC, 0x52, 0xFF, ESC, 0x74, 0xFE}},
        {"SetReadZKmode(1)", [] { return SetReadZKmode(1); }, {FS, 0x2E}},
        {"SetReadZKmode(0)", [] { return SetReadZKmode(0); }, {FS, 0x26}},
        // tabs, line feed and feeds
        {"PrintNextHT", [] { return PrintNextHT(); }, {HT}},
        {"PrintChargeRow", [] { return PrintChargeRow(); }, {LF}},
        {"PrintChangeRow", [] { return PrintChangeRow(); }, {LF}},
        {"PrintFeedline(300)", [] { return PrintFeedline(300); }, {ESC, 0x64, 0x2C}},
        {"PrintFeedline(-1)", [] { return PrintFeedline(-1); }, {ESC, 0x64, 0xFF}},
        {"PrintFeedDot(250)", [] { return PrintFeedDot(250); }, {ESC, 0x4A, 0xFA}},
        {"PrintFeedDot(251)", [] { return PrintFeedDot(251); }, {ESC, 0x4A, 0xFA}},
        {"PrintFeedDot(-6)", [] { return PrintFeedDot(-6); }, {ESC, 0x4A, 0xFA}},
    };
}

TEST_F(TextLayout, EachOperationSendsItsBytesWithItsArgumentRule) {
    ExpectCases(printer, ByteRules());
}

// The count is cut to 32 and a negative count acts as 0, yet the closing zero byte is still sent.
// Null positions send no bytes.
TEST_F(TextLayout, TabStopsCopyAtMost32BytesAsGiven) {
    // Eight entries more than the command takes, so a copy that ran on would show up as extra
    // bytes before the terminator.
    char positions[40];
    for (int i = 0; i < 40; ++i)
        positions[i] = static_cast<char>(40 - i); // unsorted on purpose
    // The values 40 down to 9. Sorting them on the way out would change the bytes and fail the
    // row.
    Bytes first32(positions, positions + 32);
    ExpectCases(
        printer,
        {
            {"40 stops", [&] { return SetHTseat(positions, 40); },
             Concat({{ESC, 0x44}, first32, {0x00}})},
            {"3 stops", [&] { return SetHTseat(positions, 3); }, {ESC, 0x44, 40, 39, 38, 0x00}},
            {"0 stops", [&] { return SetHTseat(positions, 0); }, {ESC, 0x44, 0x00}},
            {"negative count", [&] { return SetHTseat(positions, -5); }, {ESC, 0x44, 0x00}},
            {"null positions", [] { return SetHTseat(nullptr, 3); }, {}, 1},
        });
}

// The rows form a sequence, not independent cases: SetBold's bytes depend on the dialect chosen by
// an earlier row. Dialect 2 sends ESC 0x47 or ESC 0x48 with no argument, the others ESC 0x47 with
// 0x01 or 0x00. Moving a row can change what the rows after it must expect.
TEST_F(TextLayout, BoldFollowsTheCommandDialectUntilSetInit) {
    ExpectCases(printer,
                {
                    {"bold on, default dialect", [] { return SetBold(1); }, {ESC, 0x47, 0x01}},
                    {"bold 2 is off", [] { return SetBold(2); }, {ESC, 0x47, 0x00}},
                    {"dialect 2", [] { return SetCommmandmode(2); }, {ESC, 0x79, 0x02}},
                    {"two-byte bold on", [] { return SetBold(1); }, {ESC, 0x47}},
                    {"two-byte bold off", [] { return SetBold(0); }, {ESC, 0x48}},
                    {"any other dialect is 3", [] { return SetCommandmode(7); }, {ESC, 0x79, 0x03}},
                    {"three-byte bold again", [] { return SetBold(1); }, {ESC, 0x47, 0x01}},
                    {"second name, dialect 2", [] { return SetCommandmode(2); }, {ESC, 0x79, 0x02}},
                });
    // The last row above left dialect 2 selected, so the three-byte form expected next can come
    // only from a reset made by SetInit.
    ASSERT_EQ(SetInit(), 0);
    ExpectCases(printer,
                {{"SetInit resets the dialect", [] { return SetBold(1); }, {ESC, 0x47, 0x01}}});
}

TEST_F(TextLayout, CommandModeHoldsTheCallForItsPause) {
    // The steady clock cannot be set back, so a change of the system time does not disturb the
    // measurement.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SetCommmandmode(2), 0);
    // Just a lower bound is checked; an upper one would depend on how busy the machine is.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

TEST_F(TextLayout, ClosedLinkSendsNothingAndFails) {
    // The fixture has opened the link, so it must be closed before the first call below.
    SetClose();
    // The arguments are the ones accepted on the open link, so a result of 1 here comes from the
    // closed link and not from argument checking.
    for (const CommandCase& row : ByteRules())
        EXPECT_EQ(row.call(), 1) << row.name;
    char positions[2] = {8, 16};
    EXPECT_EQ(SetHTseat(positions, 2), 1);
    EXPECT_EQ(SetBold(1), 1);
    // The dialect is chosen even though the write failed, and the pause still runs.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SetCommmandmode(2), 1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
    // This assignment outlives the test, as the dialect is a global. A test that expects the
    // three-byte bold needs a SetInit first.
    EXPECT_EQ(m_iCommmandmode, 2);
    // Checked once at the end, so it covers the table rows, the tab stops, the bold call and the
    // dialect call together.
    EXPECT_TRUE(printer.received().empty());
    // The failed calls must have released the API lock on their early way out; one left held would
    // block later calls.
    EXPECT_TRUE(ApiMutexFree());
}

} // namespace
