// Several threads on one link: each call's bytes arrive contiguous and each reply goes to
// the thread that asked for it.
#include "connection/link_state.h"
#include "orvelprintsdk.h"
#include "stand_in_printer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(Threads, CommandsNeverInterleaveAndRepliesReachTheirCaller) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 15;
    StandInPrinter printer;
    for (int t = 0; t < kThreads; ++t)
        printer.answer({GS, 0x49, static_cast<uint8_t>(0x40 + t)},
                       {static_cast<uint8_t>(0x40 + t), static_cast<uint8_t>(0x50 + t)});
    m_Timeout = 300; // 30 ms between reply tries
    // 115200 bit/s writes one byte per call: the widest window for interleaving.
    ASSERT_EQ(SetDevname(1, printer.path().c_str(), 115200), 0);
    testing::internal::CaptureStdout();
    ASSERT_EQ(SetInit(), 0);
    testing::internal::GetCapturedStdout();

    std::atomic<int> wrongReplies{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string line = "thread " + std::string(20, static_cast<char>('a' + t));
            for (int round = 0; round < kRounds; ++round) {
                if (PrintString(line.c_str(), 0) != 0) ++failures;
                char request[] = {GS, 0x49, static_cast<char>(0x40 + t)};
                char reply[2] = {};
                if (GetTransmit(request, 3, reply, 2) != 2 || reply[0] != 0x40 + t ||
                    reply[1] != 0x50 + t)
                    ++wrongReplies;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(wrongReplies, 0);

    // Walk the stream: every piece must be one whole line or one whole request.
    const size_t lineSize = 7 + 20 + 1;
    ASSERT_TRUE(printer.waitForBytes(kThreads * kRounds * (lineSize + 3)));
    const Bytes stream = printer.received();
    std::map<int, int> lines, requests;
    for (size_t at = 0; at < stream.size();) {
        if (stream[at] == GS) {
            ASSERT_LE(at + 3, stream.size());
            ASSERT_EQ(stream[at + 1], 0x49) << "at " << at;
            ++requests[stream[at + 2] - 0x40];
            at += 3;
            continue;
        }
        ASSERT_LE(at + lineSize, stream.size());
        const std::string line(stream.begin() + at, stream.begin() + at + lineSize);
        const int t = line[7] - 'a';
        ASSERT_EQ(line, "thread " + std::string(20, static_cast<char>('a' + t)) + "\n")
            << "at " << at;
        ++lines[t];
        at += lineSize;
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(lines[t], kRounds);
        EXPECT_EQ(requests[t], kRounds);
    }
}

} // namespace
