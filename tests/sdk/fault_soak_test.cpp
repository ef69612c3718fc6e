// The printer vanishing under the SDK, again and again, on serial and device-file links: in the
// middle of a write, while a reply is awaited, while idle. Nothing may crash, hang or leak
// (descriptors, threads; memory in the AddressSanitizer build), and once the printer is back,
// SetInit makes printing work again. The SDK opens the printer through a symbolic link that
// each new stand-in printer takes over, as a device node reappears under its old name.
#include "connection/link_state.h"
#include "orvelprintsdk.h"
#include "stand_in_printer.h"
#include "test_files.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const Bytes kRequest{GS, 0x49, 0x41};
const Bytes kReply = TextBytes("SOAK");

class FaultSoak : public testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        m_Timeout = 20; // 2 ms between reply tries: a silent printer gives up quickly
        // 9600 bit/s: a serial write is one call, like a device-file write.
        ASSERT_EQ(SetDevname(GetParam(), link_.c_str(), 9600), 0);
    }
    void TearDown() override { SetClose(); }

    void PointAt(const StandInPrinter& printer) {
        unlink(link_.c_str());
        ASSERT_EQ(symlink(printer.path().c_str(), link_.c_str()), 0);
    }
    int Open() {
        testing::internal::CaptureStdout(); // the serial setup reports the speed it chose
        int result = SetInit();
        testing::internal::GetCapturedStdout();
        return result;
    }
    int Request(char* reply, int size) {
        Bytes request = kRequest;
        return GetTransmit(reinterpret_cast<char*>(request.data()), 3, reply, size);
    }
    // Printing and a request/reply on the printer that came back.
    void ExpectWorking(StandInPrinter& printer) {
        ASSERT_EQ(Open(), 0);
        EXPECT_EQ(PrintString("back", 0), 0);
        char reply[8] = {};
        EXPECT_EQ(Request(reply, sizeof reply), 4);
        EXPECT_EQ(Bytes(reply, reply + 4), kReply);
        ASSERT_TRUE(printer.waitForBytes(8));
        EXPECT_EQ(printer.received(), Concat({TextBytes("back"), {LF}, kRequest}));
    }

    TempDir dir_;
    const std::string link_ = dir_.file("printer");
};

TEST_P(FaultSoak, PrinterVanishingMidWriteMidReplyOrIdleThenBackAfterSetInit) {
    constexpr int kCycles = 30;
    const int descriptors = CountOpenDescriptors();
    const int threads = CountThreads();
    Bytes big(200000); // more than the pseudo-terminal buffers: the write is still going
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>('a' + i % 26);
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        {
            StandInPrinter gone;
            gone.answer(kRequest, kReply, 30);
            PointAt(gone);
            ASSERT_EQ(Open(), 0);
            switch (cycle % 3) {
            case 0: { // mid-write, after a different amount each time
                gone.vanishAfter(1 + static_cast<size_t>(cycle) * 997 % 5000);
                const int result = PrintTransmit(reinterpret_cast<char*>(big.data()),
                                                 static_cast<int>(big.size()));
                EXPECT_EQ(result, 1); // the bytes after the hang-up never arrived
                EXPECT_LT(gone.received().size(), big.size());
                break;
            }
            case 1: { // the request arrives, the reply never does
                gone.vanishAfter(kRequest.size());
                char reply[8] = {};
                EXPECT_LE(Request(reply, sizeof reply), 0);
                EXPECT_EQ(GetStatus(), 1);
                break;
            }
            default: // idle; then the device name leads nowhere for a while
                gone.vanish();
                unlink(link_.c_str());
                EXPECT_EQ(PrintString("lost", 0), 1);
                EXPECT_EQ(Open(), 1);
                break;
            }
            EXPECT_EQ(PrintString("lost", 1), 1);
        }
        {
            StandInPrinter back;
            back.answer(kRequest, kReply);
            PointAt(back);
            ExpectWorking(back);
            SetClose();
        }
        EXPECT_EQ(CountOpenDescriptors(), descriptors);
        EXPECT_TRUE(WaitUntil([&] { return CountThreads() == threads; }));
        if (HasFatalFailure()) return;
    }
}

// Open and close in every order, many times: the descriptor count never moves, and the link
// still prints at the end.
TEST_P(FaultSoak, SetInitAndSetCloseCyclesLeakNothing) {
    constexpr int kCycles = 400;
    StandInPrinter printer;
    printer.answer(kRequest, kReply);
    PointAt(printer);
    const int descriptors = CountOpenDescriptors();
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        ASSERT_EQ(Open(), 0) << cycle;
        if (cycle % 3 == 0) { // SetInit closes the open link
            ASSERT_EQ(Open(), 0) << cycle;
        }
        ASSERT_EQ(CountOpenDescriptors(), descriptors + 1) << cycle;
        if (cycle % 50 == 0) {
            ASSERT_EQ(PrintString("x", 1), 0) << cycle;
        }
        SetClose();
        if (cycle % 5 == 0) SetClose(); // closing a closed link does nothing
        ASSERT_EQ(CountOpenDescriptors(), descriptors) << cycle;
    }
    ASSERT_TRUE(printer.waitForBytes(kCycles / 50));
    printer.clear();
    ExpectWorking(printer);
}

INSTANTIATE_TEST_SUITE_P(LinkKinds, FaultSoak, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == 1 ? "Serial" : "DeviceFile";
                         });

} // namespace
