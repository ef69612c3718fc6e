// Page mode and rotation mode: page commands high byte first with their writes of length 0,
// the rotation-mode state and its refusals, and every rotated barcode type.
#include "command_capture.h"
#include "escpos_bytes.h"
#include "orvelprintsdk.h"
#include "printer_fixture.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Adds nothing to its base, which supplies the printer member and a link that the test bodies
// expect to find already open.
class PageAndRotation : public PrinterOnDeviceFile {};

// Sizes and positions travel as two bytes, high byte first: 576 is 0x02 0x40 and 640 is 0x02 0x80.
// Only the upper bounds are checked, so -2 goes out in two's complement as 0xFF 0xFE. An oversized
// page still sends the mode switch 0x11 0x21 and leaves out the size command, while an
// out-of-range position or direction sends no byte and still returns 0.
TEST_F(PageAndRotation, PageModeCommandsAndOutOfRangeWritesOfLengthZero) {
    ExpectCases(
        printer,
        {
            {"page 576x640",
             [] { return SetPagemode(1, 576, 640); },
             {0x11, 0x21, 0x11, 0x23, 0x02, 0x40, 0x02, 0x80}},
            {"page too wide", [] { return SetPagemode(1, 577, 100); }, {0x11, 0x21}},
            {"page too high", [] { return SetPagemode(1, 100, 641); }, {0x11, 0x21}},
            {"negative size passes",
             [] { return SetPagemode(1, -1, 0); },
             {0x11, 0x21, 0x11, 0x23, 0xFF, 0xFF, 0x00, 0x00}},
            {"leave page mode", [] { return SetPagemode(0, 0, 0); }, {0x11, 0x22}},
            {"mode 2 leaves too", [] { return SetPagemode(2, 576, 640); }, {0x11, 0x22}},
            {"position",
             [] { return SetPagestartposition(100, 200); },
             {0x11, 0x24, 0x00, 0x64, 0x00, 0xC8}},
            {"position at the corner",
             [] { return SetPagestartposition(576, 640); },
             {0x11, 0x24, 0x02, 0x40, 0x02, 0x80}},
            {"negative position passes",
             [] { return SetPagestartposition(-2, 0); },
             {0x11, 0x24, 0xFF, 0xFE, 0x00, 0x00}},
            {"x beyond the page", [] { return SetPagestartposition(600, 0); }, {}, 0},
            {"y beyond the page", [] { return SetPagestartposition(0, 641); }, {}, 0},
            {"direction 3", [] { return SetPagedirection(3); }, {0x11, 0x25, 0x03}},
            {"direction -1 passes", [] { return SetPagedirection(-1); }, {0x11, 0x25, 0xFF}},
            {"direction 4", [] { return SetPagedirection(4); }, {}, 0},
            {"print the page", [] { return PrintPagedata(); }, {0x11, 0x0C}},
        });
    SetClose();
    // Values that send nothing on an open link still fail on a closed one: the call goes through a
    // write of length 0, whose failure becomes the result. An early return of 0 for x = 600 would
    // pass the table above but not this check.
    EXPECT_EQ(SetPagestartposition(600, 0), 1);
    EXPECT_EQ(SetPagedirection(4), 1);
    EXPECT_EQ(SetPagemode(1, 576, 640), 1);
}

// The four operations depend on Rotation_mode, which SetRotation_Intomode sets and
// PrintRotation_Data clears. The order of the cases therefore matters: refused, mode on, accepted,
// mode off, refused again.
TEST_F(PageAndRotation, RotationOperationsRefuseUntilTheModeIsOn) {
    // Each call has valid arguments, so the result 1 with no bytes can come only from the mode
    // being off. The list is kept in a variable because it runs again after the mode has ended.
    std::vector<CommandCase> refusedWhenOff = {
        {"text", [] { return PrintRotation_Sendtext("AB", 0); }, {}, 1},
        {"line feed", [] { return PrintRotation_Changeline(); }, {}, 1},
        {"left space", [] { return SetRotation_Leftspace(5); }, {}, 1},
        {"barcode", [] { return PrintRotation_Sendcode(0, 2, 1, 1, "AB"); }, {}, 1},
    };
    ExpectCases(printer, refusedWhenOff);
    // These cases share one mode period, so the entry that turns it on stands first and the one
    // that prints and leaves stands last. Within it, a second argument of 1 leaves out the line
    // feed, while 0 and 2 add it, even to empty text. A left space of 71 is the largest kept; 72
    // becomes 0, and -1 goes out as 0xFF.
    ExpectCases(
        printer,
        {
            {"into rotation mode", [] { return SetRotation_Intomode(); }, {0x13, 0x44}},
            {"into it again", [] { return SetRotation_Intomode(); }, {0x13, 0x44}},
            {"text and line feed", [] { return PrintRotation_Sendtext("AB", 0); }, {'A', 'B', LF}},
            {"text alone", [] { return PrintRotation_Sendtext("AB", 1); }, {'A', 'B'}},
            {"empty text, line feed", [] { return PrintRotation_Sendtext("", 2); }, {LF}},
            {"null text", [] { return PrintRotation_Sendtext(nullptr, 0); }, {}, 1},
            {"line feed", [] { return PrintRotation_Changeline(); }, {LF}},
            {"left space 71", [] { return SetRotation_Leftspace(71); }, {0x13, 0x76, 71}},
            {"left space 72", [] { return SetRotation_Leftspace(72); }, {0x13, 0x76, 0x00}},
            {"left space -1 passes", [] { return SetRotation_Leftspace(-1); }, {0x13, 0x76, 0xFF}},
            {"print and leave", [] { return PrintRotation_Data(); }, {0x0B}},
        });
    EXPECT_EQ(Rotation_mode, 0);
    // The same calls are refused once more, which shows that leaving the mode blocks the
    // operations again and does not merely reset the variable.
    ExpectCases(printer, refusedWhenOff);
}

// Rotation_mode follows the call, not the delivery: on a closed link both switches return 1 and
// still change it. A caller can't take a failed switch to mean that the mode stayed as it was.
TEST_F(PageAndRotation, ModeSwitchesRecordTheModeEvenWhenTheWriteFails) {
    SetClose();
    EXPECT_EQ(SetRotation_Intomode(), 1);
    EXPECT_EQ(Rotation_mode, 1);
    // SetInit and SetClose leave the mode alone.
    ASSERT_EQ(SetInit(), 0);
    EXPECT_EQ(Rotation_mode, 1);
    SetClose();
    EXPECT_EQ(PrintRotation_Data(), 1);
    EXPECT_EQ(Rotation_mode, 0);
    // Both switches ran while the link was closed, so neither 0x13 0x44 nor 0x0B may turn up
    // later; reopening the link in between must not send the failed command either.
    EXPECT_TRUE(printer.received().empty());
}

// A rotated barcode with position 5, width 3, height 4 and the type byte as sent.
CommandCase Code(std::string name, int type, std::string data, Bytes tail, int result = 0) {
    // Stays empty for a refused barcode, so such a case also demands that no part of the command
    // was sent.
    Bytes expected;
    // Types above 8 other than 12 are sent as type 2, so type 9 has 2 as its sixth byte. The tail
    // holds all that follows the head, including the closing 0x03.
    if (result == 0)
        expected = Concat(
            {{ESC, 0x62, 5, 3, 4, static_cast<uint8_t>(type > 8 && type != 12 ? 2 : type)}, tail});
    // The lambda copies type and data because it runs after this function has returned; captured
    // by reference, they would dangle.
    return {name, [type, data] { return PrintRotation_Sendcode(5, 3, 4, type, data.c_str()); },
            expected, result};
}

// Out-of-range head values are replaced, not refused: position 80 becomes 0, width 7 becomes 2 and
// height 0 becomes 1. Type 2 packs digit pairs into single bytes after 0x89 and sends a leftover
// digit as text after 0x88, so "123" gives 0x89, 12, 0x88, '3'. Types 0 and 12 drop an odd last
// digit instead.
TEST_F(PageAndRotation, RotatedBarcodeHeadAndEveryType) {
    // Rotation mode has to come first, or every barcode after it would be refused. The length
    // limits at the end follow from the 64-byte buffer: type 1 needs 6 head bytes and a closing
    // byte, so 57 data bytes fill it exactly and 58 are refused. Type 2 text also spends a byte on
    // 0x88, which lowers its limit to 56.
    ExpectCases(
        printer,
        {
            {"into rotation mode", [] { return SetRotation_Intomode(); }, {0x13, 0x44}},
            // head rules, with the worked example's three digits of type 2
            {"head replacements",
             [] { return PrintRotation_Sendcode(80, 7, 0, 2, "123"); },
             {ESC, 0x62, 0x00, 0x02, 0x01, 0x02, 0x89, 0x0C, 0x88, '3', 0x03}},
            {"head bounds kept",
             [] { return PrintRotation_Sendcode(71, 6, 10, 1, "AB"); },
             {ESC, 0x62, 71, 6, 10, 1, 'A', 'B', 0x03}},
            {"position 72",
             [] { return PrintRotation_Sendcode(72, 2, 1, 1, "AB"); },
             {ESC, 0x62, 0x00, 2, 1, 1, 'A', 'B', 0x03}},
            {"negative position passes",
             [] { return PrintRotation_Sendcode(-1, 1, 11, 1, "AB"); },
             {ESC, 0x62, 0xFF, 0x02, 0x01, 1, 'A', 'B', 0x03}},
            // type by type
            Code("0 odd digits", 0, "12345", {'1', '2', '3', '4', 0x03}),
            Code("0 letter", 0, "12A4", {}, 1),
            Code("1 any data", 1, "A-b", {'A', '-', 'b', 0x03}),
            Code("2 even digits", 2, "1234", {0x89, 12, 34, 0x03}),
            Code("2 text", 2, "A1", {0x88, 'A', '1', 0x03}),
            Code("3 eleven digits of more", 3, "123456789012",
                 Concat({TextBytes("12345678901"), {3}})),
            Code("3 ten digits", 3, "1234567890", {}, 1),
            Code("4 twelve digits", 4, "123456789012", Concat({TextBytes("123456789012"), {3}})),
            Code("4 letter", 4, "12345678901A", {}, 1),
            Code("5 leading 0", 5, "01234567890", Concat({TextBytes("01234567890"), {3}})),
            Code("5 leading 1", 5, "11234567890", {}, 1),
            Code("6 seven digits", 6, "1234567", Concat({TextBytes("1234567"), {3}})),
            Code("6 six digits", 6, "123456", {}, 1),
            Code("7 any data", 7, "xy", {'x', 'y', 0x03}),
            Code("8 any data", 8, "xy", {'x', 'y', 0x03}),
            Code("9 is type 2", 9, "123", {0x89, 0x0C, 0x88, '3', 0x03}),
            Code("12 odd digits", 12, "123", {'1', '2', 0x03, 0x00}),
            Code("12 fourteen digits", 12, std::string(14, '7'),
                 Concat({Bytes(14, '7'), {0x03, 0x00}})),
            Code("12 fifteen digits keep fourteen", 12, std::string(15, '7'),
                 Concat({Bytes(14, '7'), {0x03, 0x00}})),
            Code("12 sixteen digits", 12, std::string(16, '7'), {}, 1),
            Code("12 letter", 12, "1A", {}, 1),
            Code("negative type", -1, "12", {}, 1),
            Code("one byte, type 1", 1, "A", {}, 1),
            Code("one byte, type 2", 2, "1", {}, 1),
            Code("one byte, type 12", 12, "1", {}, 1),
            {"null data", [] { return PrintRotation_Sendcode(5, 3, 4, 1, nullptr); }, {}, 1},
            // the 64-byte command buffer
            Code("1 with 57 bytes", 1, std::string(57, 'A'), Concat({Bytes(57, 'A'), {0x03}})),
            Code("1 with 58 bytes", 1, std::string(58, 'A'), {}, 1),
            Code("2 with 56 text bytes", 2, std::string(56, 'A'),
                 Concat({{0x88}, Bytes(56, 'A'), {0x03}})),
            Code("2 with 57 text bytes", 2, std::string(57, 'A'), {}, 1),
        });
}

} // namespace
