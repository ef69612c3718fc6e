// Linear barcodes: the argument rules of the settings head, the data rule and data bytes of
// every type, CODE128 packing, and the 256-byte command limit.
#include "command_capture.h"
#include "escpos_bytes.h"
#include "orvelprintsdk.h"
#include "printer_fixture.h"
#include "repeat_text.h"

#include <gtest/gtest.h>
#include <string>

namespace {

class Barcode1D : public PrinterOnDeviceFile {};

// GS w, GS h, GS f, GS H with the values as sent, then GS k.
Bytes Head(uint8_t width, uint8_t height, uint8_t font, uint8_t position) {
    // These 14 bytes precede every barcode and count towards the command limit tested further
    // down.
    return {GS, 0x77, width, GS, 0x68, height, GS, 0x66, font, GS, 0x48, position, GS, 0x6B};
}

const Bytes kHead = Head(3, 80, 0, 2);

// A barcode with the settings of kHead.
CommandCase Row(std::string name, int type, std::string data, Bytes tail, int result = 0) {
    // A refused barcode must send nothing at all, not even the settings, so the tail is ignored
    // when a failure is expected.
    Bytes expected = result == 0 ? Concat({kHead, tail}) : Bytes{};
    // The lambda keeps its own copy of the data, because it runs after Row has returned and the
    // pointer from c_str() must still be valid then.
    return {name, [type, data] { return Print1Dbar(3, 80, 0, 2, type, data.c_str()); }, expected,
            result};
}

// The arguments follow different rules. A width outside 2 to 6 becomes 2, even when it is too
// large, while a height moves to the nearer limit. Font and position are tested against their
// upper limit alone: font 2 and position 4 fall back to 0, but -1 passes and is sent as its low
// byte, FF.
TEST_F(Barcode1D, SettingsHeadBringsEachArgumentIntoRange) {
    // A one-character CODE39 keeps the tail constant, so the cases differ in the head alone.
    auto code39 = [](int width, int height, int font, int position) {
        return [=] { return Print1Dbar(width, height, font, position, 4, "A"); };
    };
    const Bytes tail{0x04, 'A', 0x00};
    ExpectCases(
        printer,
        {
            {"width 7", code39(7, 80, 0, 0), Concat({Head(2, 80, 0, 0), tail})},
            {"width 1", code39(1, 80, 0, 0), Concat({Head(2, 80, 0, 0), tail})},
            {"width 6", code39(6, 80, 0, 0), Concat({Head(6, 80, 0, 0), tail})},
            {"font 1", code39(2, 80, 1, 0), Concat({Head(2, 80, 1, 0), tail})},
            {"font 2", code39(2, 80, 2, 0), Concat({Head(2, 80, 0, 0), tail})},
            {"font -1 passes", code39(2, 80, -1, 0), Concat({Head(2, 80, 0xFF, 0), tail})},
            {"position 3", code39(2, 80, 0, 3), Concat({Head(2, 80, 0, 3), tail})},
            {"position 4", code39(2, 80, 0, 4), Concat({Head(2, 80, 0, 0), tail})},
            {"position -1 passes", code39(2, 80, 0, -1), Concat({Head(2, 80, 0, 0xFF), tail})},
            // heights outside 24-250 go to the nearer end of the range
            {"height 24", code39(2, 24, 0, 0), Concat({Head(2, 24, 0, 0), tail})},
            {"height 250", code39(2, 250, 0, 0), Concat({Head(2, 250, 0, 0), tail})},
            {"height 23", code39(2, 23, 0, 0), Concat({Head(2, 24, 0, 0), tail})},
            {"height -5", code39(2, -5, 0, 0), Concat({Head(2, 24, 0, 0), tail})},
            {"height 251", code39(2, 251, 0, 0), Concat({Head(2, 250, 0, 0), tail})},
        });
}

// Types 0 to 8 send the type number, the data and a terminating zero. CODE93 and CODE128 send 48
// or 49 and a count byte instead, with no terminator. The fixed-length types leave out the check
// digit, which the printer works out itself: the 13 digits given for EAN-13 go out as 12.
TEST_F(Barcode1D, EachTypeChecksAndSendsItsData) {
    // The CODE128 count includes the two-byte code set selectors. "12345" becomes 7B 43 0C 22 7B
    // 42 35, which is 7 bytes, and the lone digit "7" still opens in set C, giving 5. For ITF the
    // digit check comes before the odd last character is dropped, so "1234A" is refused and not
    // sent as 1234. Byte B1 equals the digit 1 with the top bit set; its literal is split because
    // the hex escape would otherwise swallow the digits after it.
    ExpectCases(
        printer,
        {
            // UPC-A: eleven leading digits, only those sent
            Row("UPC-A 11 digits", 0, "12345678901",
                Concat({{0x00}, TextBytes("12345678901"), {0}})),
            Row("UPC-A 12 digits", 0, "123456789012",
                Concat({{0x00}, TextBytes("12345678901"), {0}})),
            Row("UPC-A letter after 11", 0, "12345678901X",
                Concat({{0x00}, TextBytes("12345678901"), {0}})),
            Row("UPC-A 10 digits", 0, "1234567890", {}, 1),
            Row("UPC-A letter", 0, "12345A78901", {}, 1),
            Row("UPC-A byte B1 is no digit", 0,
                "12345\xB1"
                "78901",
                {}, 1),
            // UPC-E: eleven digits beginning with 0
            Row("UPC-E leading 0", 1, "01234567890",
                Concat({{0x01}, TextBytes("01234567890"), {0}})),
            Row("UPC-E leading 1", 1, "11234567890", {}, 1),
            // EAN-13 and type 7: twelve digits
            Row("EAN-13", 2, "4006381333931", Concat({{0x02}, TextBytes("400638133393"), {0}})),
            Row("EAN-13 11 digits", 2, "40063813339", {}, 1),
            Row("type 7", 7, "400638133393", Concat({{0x07}, TextBytes("400638133393"), {0}})),
            Row("type 7 letter", 7, "40063813339X", {}, 1),
            // EAN-8 and type 8: seven digits
            Row("EAN-8", 3, "9638507", Concat({{0x03}, TextBytes("9638507"), {0}})),
            Row("EAN-8 6 digits", 3, "963850", {}, 1),
            Row("type 8", 8, "96385074", Concat({{0x08}, TextBytes("9638507"), {0}})),
            Row("type 8 letter", 8, "963A507", {}, 1),
            // CODE39 and CODABAR: any data, zero-terminated
            Row("CODE39", 4, "AB-12", Concat({{0x04}, TextBytes("AB-12"), {0}})),
            Row("CODE39 empty", 4, "", {0x04, 0x00}),
            Row("CODABAR", 6, "A123B", Concat({{0x06}, TextBytes("A123B"), {0}})),
            // ITF: digits only, an odd last digit dropped
            Row("ITF odd", 5, "12345", {0x05, '1', '2', '3', '4', 0x00}),
            Row("ITF even", 5, "1234", {0x05, '1', '2', '3', '4', 0x00}),
            Row("ITF empty", 5, "", {0x05, 0x00}),
            Row("ITF letter at the end", 5, "1234A", {}, 1),
            // CODE93: count byte, no terminator
            Row("CODE93", 9, "ABC", {0x48, 0x03, 'A', 'B', 'C'}),
            // CODE128: digits in code set C, an odd last digit in B; other data in B
            Row("CODE128 text", 10, "AB1", {0x49, 0x05, 0x7B, 0x42, 'A', 'B', '1'}),
            Row("CODE128 digits then text", 10, "12A", {0x49, 0x05, 0x7B, 0x42, '1', '2', 'A'}),
            Row("CODE128 even digits", 10, "1234", {0x49, 0x04, 0x7B, 0x43, 0x0C, 0x22}),
            Row("CODE128 odd digits", 10, "12345",
                {0x49, 0x07, 0x7B, 0x43, 0x0C, 0x22, 0x7B, 0x42, '5'}),
            Row("CODE128 one digit", 10, "7", {0x49, 0x05, 0x7B, 0x43, 0x7B, 0x42, '7'}),
            Row("CODE128 pair 99 00", 10, "9900", {0x49, 0x04, 0x7B, 0x43, 99, 0}),
            Row("CODE128 empty", 10, "", {0x49, 0x02, 0x7B, 0x43}),
            // types above 10 are CODE128, negative types send nothing
            Row("type 11", 11, "1234", {0x49, 0x04, 0x7B, 0x43, 0x0C, 0x22}),
            Row("type 99", 99, "AB1", {0x49, 0x05, 0x7B, 0x42, 'A', 'B', '1'}),
            Row("type -1", -1, "ABC", {}, 1),
            {"null data", [] { return Print1Dbar(3, 80, 0, 2, 4, nullptr); }, {}, 1},
        });
}

// The limit covers the whole command, head included. CODE39 at 240 characters is 14 + 1 + 240 + 1
// = 256 bytes, and one more is refused. CODE128 text stops at 238 because the selector takes two
// of the 240 counted bytes.
TEST_F(Barcode1D, CommandsLongerThan256BytesAreRefused) {
    // Digits are packed in pairs, so 476 of them take 238 bytes and just fit. Digit 477 would add
    // a switch to set B and a byte of its own, three more than the limit allows.
    const std::string digits476 = Repeat('1', 476);
    // Each pair "11" is sent as the number 11, not as two characters.
    Bytes packed476(238, 11);
    // The ITF length is measured after the odd digit is dropped: 241 digits shrink to 240 and
    // pass, while 242 stay even and are refused.
    ExpectCases(
        printer,
        {
            Row("CODE39 240 bytes", 4, Repeat('A', 240), Concat({{0x04}, Bytes(240, 'A'), {0x00}})),
            Row("CODE39 241 bytes", 4, Repeat('A', 241), {}, 1),
            Row("CODABAR 241 bytes", 6, Repeat('A', 241), {}, 1),
            Row("ITF 241 digits sends 240", 5, Repeat('1', 241),
                Concat({{0x05}, Bytes(240, '1'), {0x00}})),
            Row("ITF 242 digits", 5, Repeat('1', 242), {}, 1),
            Row("CODE93 240 bytes", 9, Repeat('A', 240), Concat({{0x48, 240}, Bytes(240, 'A')})),
            Row("CODE93 241 bytes", 9, Repeat('A', 241), {}, 1),
            Row("CODE128 238 text bytes", 10, Repeat('A', 238),
                Concat({{0x49, 240, 0x7B, 0x42}, Bytes(238, 'A')})),
            Row("CODE128 239 text bytes", 10, Repeat('A', 239), {}, 1),
            Row("CODE128 476 digits", 10, digits476, Concat({{0x49, 240, 0x7B, 0x43}, packed476})),
            Row("CODE128 477 digits", 10, Repeat('1', 477), {}, 1),
            // fixed-length types ignore whatever follows their digits
            Row("UPC-A with 1000 bytes", 0, "12345678901" + Repeat('A', 1000),
                Concat({{0x00}, TextBytes("12345678901"), {0}})),
        });
}

// One zero-terminated and one counted type are tried on the closed link. Both must fail without
// output and leave the API mutex free, or a later call could block.
TEST_F(Barcode1D, ClosedLinkFails) {
    SetClose();
    EXPECT_EQ(Print1Dbar(3, 80, 0, 2, 4, "ABC"), 1);
    EXPECT_EQ(Print1Dbar(3, 80, 0, 2, 10, "1234"), 1);
    EXPECT_TRUE(printer.received().empty());
    EXPECT_TRUE(ApiMutexFree());
}

} // namespace
