// Cuts, cutter mode and black-mark commands: bytes, the offset limit, and the pauses that
// hold the API mutex (shown with lower bounds only).
#include "command_capture.h"
#include "escpos_bytes.h"
#include "orvelprintsdk.h"
#include "printer_fixture.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Measures how long a command keeps others out by racing a second command against it. Only lower
// bounds are checked, so a slow machine cannot make the timing tests fail.
class CutterAndMark : public PrinterOnDeviceFile {
  protected:
    // Starts command on another thread and, once its bytes have arrived, sends a tab: the tab
    // can only go out when the command has released the API mutex. Returns the time from the
    // command's start until the tab's send returned.
    Clock::duration TimeUntilNextCommandRuns(int (*command)(int), int argument, size_t length) {
        Clock::time_point start = Clock::now();
        // std::launch::async forces a thread of its own; a deferred call would not start until
        // get(), after the wait for its bytes.
        auto running = std::async(std::launch::async, command, argument);
        // Without this wait the tab could take the mutex first and the measured time would miss
        // the pause.
        EXPECT_TRUE(printer.waitForBytes(length));
        EXPECT_EQ(PrintNextHT(), 0);
        Clock::duration waited = Clock::now() - start;
        // Collected after the time is taken, so joining the thread is not counted.
        EXPECT_EQ(running.get(), 0);
        return waited;
    }
};

// The arguments sit on the edges of each rule. 1600 is 0x0640 and goes out as 06 40, while 1601 is
// refused with result 1 and no bytes; -1 passes the limit and goes out as FF FF. Modes other than
// 0 collapse to one form: 5 and 3 are sent as 01, and cuts 2 and -1 send the same bytes.
TEST_F(CutterAndMark, EachOperationSendsItsBytes) {
    ExpectCases(
        printer,
        {
            {"PrintCutpaper(0)", [] { return PrintCutpaper(0); }, {ESC, 0x69}},
            {"PrintCutpaper(2)", [] { return PrintCutpaper(2); }, {ESC, 0x6D}},
            {"PrintCutpaper(-1)", [] { return PrintCutpaper(-1); }, {ESC, 0x6D}},
            {"SetCutterMode(0)", [] { return SetCutterMode(0); }, {0x12, 0x41, 0x00}},
            {"SetCutterMode(5)", [] { return SetCutterMode(5); }, {0x12, 0x41, 0x01}},
            // offsets go out high byte first; only the upper limit refuses
            {"SetMarkoffsetcut(1600)",
             [] { return SetMarkoffsetcut(1600); },
             {0x13, 0x74, 0x33, 0x78, 0x06, 0x40}},
            {"SetMarkoffsetcut(1601)", [] { return SetMarkoffsetcut(1601); }, {}, 1},
            {"SetMarkoffsetprint(0)",
             [] { return SetMarkoffsetprint(0); },
             {0x13, 0x74, 0x11, 0x78, 0x00, 0x00}},
            {"SetMarkoffsetprint(300)",
             [] { return SetMarkoffsetprint(300); },
             {0x13, 0x74, 0x11, 0x78, 0x01, 0x2C}},
            {"SetMarkoffsetprint(1601)", [] { return SetMarkoffsetprint(1601); }, {}, 1},
            {"SetMarkoffset(300)",
             [] { return SetMarkoffset(300); },
             {0x13, 0x74, 0x11, 0x78, 0x01, 0x2C}},
            {"SetMarkoffset(-1)",
             [] { return SetMarkoffset(-1); },
             {0x13, 0x74, 0x11, 0x78, 0xFF, 0xFF}},
            {"SetMarkoffset(1601)", [] { return SetMarkoffset(1601); }, {}, 1},
            {"PrintMarkposition", [] { return PrintMarkposition(); }, {0x0C}},
            {"PrintMarkpositionprint", [] { return PrintMarkpositionprint(); }, {ESC, 0x0C}},
            {"PrintMarkpositioncut", [] { return PrintMarkpositioncut(); }, {GS, 0x0C}},
            {"PrintMarkcutpaper(0)", [] { return PrintMarkcutpaper(0); }, {GS, 0x56, 0x42, 0x00}},
            {"PrintMarkcutpaper(3)", [] { return PrintMarkcutpaper(3); }, {GS, 0x56, 0x42, 0x01}},
        });
}

TEST_F(CutterAndMark, CutHoldsTheApiMutexForItsPause) {
    // The 2 is the length of the cut command, ESC and one more byte.
    EXPECT_GE(TimeUntilNextCommandRuns(PrintCutpaper, 1, 2), milliseconds(20));
}

TEST_F(CutterAndMark, MarkOffsetHoldsTheApiMutexAfterASuccessfulWrite) {
    EXPECT_GE(TimeUntilNextCommandRuns(SetMarkoffsetcut, 100, 6), milliseconds(100));
    // Drops the bytes already captured; otherwise the earlier command's six would satisfy the next
    // wait before the new command has written.
    printer.clear();
    EXPECT_GE(TimeUntilNextCommandRuns(SetMarkoffsetprint, 100, 6), milliseconds(100));
    printer.clear();
    EXPECT_GE(TimeUntilNextCommandRuns(SetMarkoffset, 100, 6), milliseconds(100));
}

TEST_F(CutterAndMark, ClosedLinkFailsAndACutStillPauses) {
    SetClose();
    // The cut is timed although its write fails: its pause does not depend on the result. The mark
    // offsets below are checked for their result only.
    Clock::time_point start = Clock::now();
    EXPECT_EQ(PrintCutpaper(1), 1);
    EXPECT_GE(Clock::now() - start, milliseconds(20));
    // 100 is within the offset limit, so the 1 here comes from the closed link and not from a
    // refused argument.
    EXPECT_EQ(SetMarkoffsetcut(100), 1);
    EXPECT_EQ(SetMarkoffsetprint(100), 1);
    EXPECT_EQ(SetMarkoffset(100), 1);
    EXPECT_EQ(SetCutterMode(1), 1);
    EXPECT_EQ(PrintMarkposition(), 1);
    EXPECT_EQ(PrintMarkpositionprint(), 1);
    EXPECT_EQ(PrintMarkpositioncut(), 1);
    EXPECT_EQ(PrintMarkcutpaper(1), 1);
    EXPECT_TRUE(printer.received().empty());
    // A failing command must release the mutex too, or the next one would block.
    EXPECT_TRUE(ApiMutexFree());
}

} // namespace
