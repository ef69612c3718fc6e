// Several threads on one link: each call's bytes arrive contiguous and each reply goes to
// the thread that asked for it.
#include "connection/link_state.h"
#include "orvelprintsdk.h"
#include "stand_in_printer.h"
#include "threads_on_one_link.h"

#include <gtest/gtest.h>

namespace {

TEST(Threads, CommandsNeverInterleaveAndRepliesReachTheirCaller) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 15;
    StandInPrinter printer;
    for (int t = 0; t < kThreads; ++t)
        printer.answer(ThreadRequest(t), ThreadReply(t));
    m_Timeout = 300; // 30 ms between reply tries
    // 115200 bit/s writes one byte per call: the widest window for interleaving.
    ASSERT_EQ(SetDevname(1, printer.path().c_str(), 115200), 0);
    testing::internal::CaptureStdout();
    ASSERT_EQ(SetInit(), 0);
    testing::internal::GetCapturedStdout();

    ASSERT_NO_FATAL_FAILURE(CheckThreadsOnOneLink(
        kThreads, kRounds, 20, [&](size_t count) { return printer.waitForBytes(count); },
        [&] { return printer.received(); }));
}

} // namespace
