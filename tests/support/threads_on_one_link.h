// Several threads on one open link: each prints a line of its own letter and asks a request of
// its own, round after round. Each line and each request must arrive whole, and each reply must
// reach the thread that asked.
#ifndef ORVEL_TESTS_THREADS_ON_ONE_LINK_H
#define ORVEL_TESTS_THREADS_ON_ONE_LINK_H

#include "escpos_bytes.h"
#include "orvelprintsdk.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

// What thread t asks (GS I with its own number), and the stand-in's answer to it.
inline Bytes ThreadRequest(int t) {
    return {GS, 0x49, static_cast<uint8_t>(0x40 + t)};
}
inline Bytes ThreadReply(int t) {
    return {static_cast<uint8_t>(0x40 + t), static_cast<uint8_t>(0x50 + t)};
}

// Runs the threads with lines of "thread " and letters copies of the thread's letter, then
// walks what the stand-in received (waitForBytes waits for so many bytes; received returns
// them). Call under ASSERT_NO_FATAL_FAILURE.
inline void CheckThreadsOnOneLink(int threads, int rounds, size_t letters,
                                  const std::function<bool(size_t)>& waitForBytes,
                                  const std::function<Bytes()>& received) {
    std::atomic<int> failures{0};
    std::atomic<int> wrongReplies{0};
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([&, t] {
            const std::string line = "thread " + std::string(letters, static_cast<char>('a' + t));
            for (int round = 0; round < rounds; ++round) {
                if (PrintString(line.c_str(), 0) != 0) ++failures;
                char request[] = {GS, 0x49, static_cast<char>(0x40 + t)};
                char reply[2] = {};
                if (GetTransmit(request, 3, reply, 2) != 2 || reply[0] != 0x40 + t ||
                    reply[1] != 0x50 + t)
                    ++wrongReplies;
            }
        });
    }
    for (std::thread& thread : running)
        thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(wrongReplies, 0);

    // Walk the stream: every piece must be one whole line or one whole request.
    const size_t lineSize = 7 + letters + 1;
    ASSERT_TRUE(waitForBytes(threads * rounds * (lineSize + 3)));
    const Bytes stream = received();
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
        ASSERT_EQ(line, "thread " + std::string(letters, static_cast<char>('a' + t)) + "\n")
            << "at " << at;
        ++lines[t];
        at += lineSize;
    }
    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(lines[t], rounds);
        EXPECT_EQ(requests[t], rounds);
    }
}

#endif
