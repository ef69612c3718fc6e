// SDK version, product information, the stored identifier or name and the self-test: the
// requests sent and how replies are copied into the caller's buffer.
#include "command_capture.h"
#include "connection/link_state.h"
#include "escpos_bytes.h"
#include "orvelprintsdk.h"
#include "stand_in_printer.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

constexpr uint8_t kUntouched = 0xEE;

// Serial link with a short reply budget, so an unanswered request gives up quickly.
class DeviceIdentity : public ::testing::Test {
  protected:
    void SetUp() override {
        m_Timeout = 20;
        SetDevname(1, printer.path().c_str(), 0);
        ASSERT_EQ(SetInit(), 0);
        std::memset(out, kUntouched, sizeof out);
    }
    void TearDown() override { SetClose(); }
    Bytes Out() const { return Bytes(out, out + sizeof out); }
    StandInPrinter printer;
    // Eight bytes longer than the 32 a reply may fill, so a copy that runs slightly past 32 shows
    // up as a changed 0xEE.
    char out[40];
};

// The expected caller buffer: the given prefix, then untouched bytes.
Bytes OutWith(const Bytes& prefix) {
    // The 40 must match the size of the fixture's buffer, and the prefix may not be longer,
    // because the copy below has no bounds check.
    Bytes expected(40, kUntouched);
    std::copy(prefix.begin(), prefix.end(), expected.begin());
    return expected;
}

TEST_F(DeviceIdentity, SdkVersionIsEightBytesWithoutTerminatorOnAnyLink) {
    SetClose();
    EXPECT_EQ(GetSDKinformation(out), 0);
    // Byte 8 must still be 0xEE: the call writes no terminator, so a caller that wants a C string
    // has to add one.
    EXPECT_EQ(Hex(Out()), Hex(OutWith(TextBytes("V2.2.0.1"))));
    EXPECT_EQ(GetSDKinformation(nullptr), 1);
}

TEST_F(DeviceIdentity, ProductInformationCopiesExactlyTheReplyCount) {
    const Bytes tenBytes = TextBytes("ORVEL-T80A");
    printer.answer({GS, 0x49, 0x01}, tenBytes);
    Sent sent = Capture(printer, [&] { return GetProductinformation(1, out, 0); });
    EXPECT_EQ(sent.result, 0);
    EXPECT_EQ(Hex(sent.bytes), Hex({GS, 0x49, 0x01}));
    EXPECT_EQ(Hex(Out()), Hex(OutWith(tenBytes)));

    // A reply longer than the 32 bytes asked for: only 32 reach the buffer.
    const Bytes forty(40, 'x');
    printer.answer({GS, 0x49, 0x42}, forty);
    EXPECT_EQ(GetProductinformation(0x42, out, 7), 0);
    // The 32 new bytes replace the ten left by the first call, and bytes 32 to 39 are still 0xEE.
    EXPECT_EQ(Hex(Out()), Hex(OutWith(Bytes(32, 'x'))));
}

TEST_F(DeviceIdentity, ProductInformationRequestByteIsTheLowByte) {
    // -1 goes out as 0xFF and 256 as 0x00. Both return 1 because no answer was scripted for them;
    // the null buffer is refused before anything is sent.
    ExpectCases(
        printer,
        {
            {"n = -1", [&] { return GetProductinformation(-1, out, 0); }, {GS, 0x49, 0xFF}, 1},
            {"n = 256", [&] { return GetProductinformation(256, out, 0); }, {GS, 0x49, 0x00}, 1},
            {"null buffer", [] { return GetProductinformation(1, nullptr, 0); }, {}, 1},
        });
    // No reply came: the caller's buffer is untouched.
    EXPECT_EQ(Hex(Out()), Hex(OutWith({})));
}

TEST_F(DeviceIdentity, NameReadBackFillsThirtyTwoBytesWithZeros) {
    printer.answer({0x13, 0x76}, TextBytes("SHOP1"));
    Sent sent = Capture(printer, [&] { return GetPrintIDorName(out); });
    EXPECT_EQ(sent.result, 0);
    EXPECT_EQ(Hex(sent.bytes), Hex({0x13, 0x76}));
    // Five name bytes plus 27 zeros make 32; the last eight bytes stay 0xEE.
    EXPECT_EQ(Hex(Out()), Hex(OutWith(Concat({TextBytes("SHOP1"), Bytes(27, 0)}))));

    printer.answer({0x13, 0x76}, Bytes(40, 'n'));
    EXPECT_EQ(GetPrintIDorName(out), 0);
    // A name that fills all 32 bytes leaves no room for a zero, so the result is not always a
    // terminated string.
    EXPECT_EQ(Hex(Out()), Hex(OutWith(Bytes(32, 'n'))));
}

TEST_F(DeviceIdentity, NameReadBackWithoutReplyLeavesTheBufferAlone) {
    ExpectCases(printer,
                {
                    {"silent printer", [&] { return GetPrintIDorName(out); }, {0x13, 0x76}, 1},
                    {"null buffer", [] { return GetPrintIDorName(nullptr); }, {}, 1},
                });
    EXPECT_EQ(Hex(Out()), Hex(OutWith({})));
    SetClose();
    EXPECT_EQ(GetPrintIDorName(out), 1);
    EXPECT_EQ(GetProductinformation(1, out, 0), 1);
    EXPECT_EQ(Hex(Out()), Hex(OutWith({})));
}

TEST_F(DeviceIdentity, NameStoreTakesOneToThirtyBytes) {
    const std::string thirty(30, 'N');
    const std::string thirtyOne(31, 'N');
    // The third byte is the name's length: 30 gives 0x1E. Names of 0 or 31 bytes are refused
    // whole, not cut, so nothing is sent.
    ExpectCases(printer,
                {
                    {"30 bytes", [&] { return SetPrintIDorName(thirty.c_str()); },
                     Concat({{0x13, 0x75, 0x1E}, TextBytes(thirty)})},
                    {"1 byte", [] { return SetPrintIDorName("A"); }, {0x13, 0x75, 0x01, 'A'}},
                    {"31 bytes", [&] { return SetPrintIDorName(thirtyOne.c_str()); }, {}, 1},
                    {"empty", [] { return SetPrintIDorName(""); }, {}, 1},
                    {"null", [] { return SetPrintIDorName(nullptr); }, {}, 1},
                    {"self-test",
                     [] { return PrintSelfcheck(); },
                     {GS, 0x28, 0x41, 0x02, 0x00, 0x00, 0x02}},
                });
    SetClose();
    EXPECT_EQ(SetPrintIDorName("A"), 1);
    EXPECT_EQ(PrintSelfcheck(), 1);
}

} // namespace
