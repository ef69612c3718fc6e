// Several printers of different links, each printed on from a thread of its own: every
// printer's bytes arrive whole, in order and only there; status replies reach the printer
// that asked; a printer that stops reading fails its own command while the others print on.
// Built with ThreadSanitizer in CI, and in the normal and AddressSanitizer builds.
#include "connection/link_state.h"
#include "orvelprintsdk.h"
#include "several_printers.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// What a printer answers to DLE EOT 1-4, the GetStatus code that makes, and the requests
// GetStatus sends for it: a printer that is ready, has its cover open, a cutter error, or
// paper near its end.
struct StatusCase {
    uint8_t replies[4];
    int code;
    int requests;
};
const StatusCase kStatusCases[] = {
    {{0x16, 0x12, 0x12, 0x12}, 0, 4},
    {{0x16, 0x16, 0x12, 0x12}, 3, 2},
    {{0x16, 0x12, 0x1A, 0x12}, 4, 3},
    {{0x16, 0x12, 0x12, 0x1E}, 8, 4},
};

// A 1-bit BMP of 16 x 2 dots, dark-first palette: its GS v 0 raster comes out the same on
// every printer, and its header goes through the SDK's shared work area.
Bytes OneBitBmp() {
    Bytes bmp = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0, 40, 0, 0,   0,   16,  0, 0, 0,
                 2,   0,   0,  0, 1, 0, 1, 0, 0, 0, 0,  0, 8, 0, 0,  0, 0,   0,   0,   0, 0, 0,
                 0,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0, 255, 255, 255, 0};
    for (uint8_t byte : {0xA5, 0x5A, 0x00, 0x00, 0x5A, 0xA5, 0x00, 0x00})
        bmp.push_back(byte);
    return bmp;
}

Bytes RawBlock(size_t printer, int round) {
    Bytes block(48);
    for (size_t k = 0; k < block.size(); ++k)
        block[k] = static_cast<uint8_t>(0x20 + (printer * 7 + static_cast<size_t>(round) + k) % 90);
    return block;
}

std::string Text(size_t printer, int round) {
    return "printer " + std::to_string(printer) + " round " + std::to_string(round) + "\n";
}

bool Answers(StandInKind kind) {
    return kind != StandInKind::kFile;
}

class SeveralPrintersStress : public testing::TestWithParam<size_t> {
  protected:
    void SetUp() override {
        WriteFileBytes(bmp_.file("dots.bmp"), OneBitBmp());
        rasterBytes_ = RasterAlone();
    }

    // The bytes PrintDiskbmpfile sends for the picture, printed alone on a file.
    Bytes RasterAlone() {
        const std::string path = bmp_.file("alone");
        WriteFileBytes(path, {});
        OrvelPrinter* printer = OpenPrinterHandle(path.c_str());
        EXPECT_NE(printer, nullptr);
        SetCurrentPrinter(printer);
        EXPECT_EQ(PrintDiskbmpfile(bmp_.file("dots.bmp").c_str()), 0);
        SetCurrentPrinter(nullptr);
        ClosePrinterHandle(printer);
        return ReadFileBytes(path);
    }

    TempDir bmp_;
    Bytes rasterBytes_;
};

TEST_P(SeveralPrintersStress, EachPrinterGetsItsOwnBytesWholeInOrderAndItsOwnReplies) {
    constexpr int kRounds = 12;
    const size_t count = GetParam();
    SeveralPrinters printers(SeveralPrinters::Mixed(count));
    std::vector<OrvelPrinter*> handles;
    for (size_t i = 0; i < count; ++i) {
        if (AnsweringStandIn* stand = printers.answering(i))
            for (uint8_t kind = 1; kind <= 4; ++kind)
                stand->answer({DLE, EOT, kind}, {kStatusCases[i % 4].replies[kind - 1]});
        testing::internal::CaptureStdout(); // a serial line's setup reports on standard output
        handles.push_back(OpenPrinterHandle(printers.name(i).c_str()));
        testing::internal::GetCapturedStdout();
        ASSERT_NE(handles.back(), nullptr) << printers.name(i);
    }
    const std::string bmp = bmp_.file("dots.bmp");
    std::vector<Bytes> expected(count);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (size_t i = 0; i < count; ++i) {
        const bool answers = Answers(printers.kind(i));
        for (int round = 0; round < kRounds; ++round) {
            expected[i] = Concat({expected[i], TextBytes(Text(i, round)), RawBlock(i, round)});
            if (round % 3 == 0) expected[i] = Concat({expected[i], rasterBytes_});
            if (answers && round % 4 == 1)
                for (int r = 1; r <= kStatusCases[i % 4].requests; ++r)
                    expected[i] = Concat({expected[i], {DLE, EOT, static_cast<uint8_t>(r)}});
        }
        threads.emplace_back([&, i, answers] {
            SetCurrentPrinter(handles[i]);
            CurrentLink().m_Timeout = 1000; // 100 ms between reply tries
            for (int round = 0; round < kRounds; ++round) {
                const std::string text = Text(i, round);
                Bytes block = RawBlock(i, round);
                failures += PrintString(text.c_str(), 1) != 0;
                failures += PrintTransmit(reinterpret_cast<char*>(block.data()),
                                          static_cast<int>(block.size())) != 0;
                if (round % 3 == 0) failures += PrintDiskbmpfile(bmp.c_str()) != 0;
                if (answers && round % 4 == 1) failures += GetStatus() != kStatusCases[i % 4].code;
            }
        });
    }
    // Printers opened and closed all the while, beside the others.
    threads.emplace_back([&] {
        SeveralPrinters own({StandInKind::kFile});
        for (int cycle = 0; cycle < 50; ++cycle) {
            OrvelPrinter* printer = OpenPrinterHandle(own.name(0).c_str());
            failures += printer == nullptr || SetCurrentPrinter(printer) != 0 ||
                        PrintString("churn", 1) != 0;
            SetCurrentPrinter(nullptr);
            failures += ClosePrinterHandle(printer) != 0;
        }
    });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(printers.name(i));
        ASSERT_TRUE(printers.waitForBytes(i, expected[i].size()));
        EXPECT_EQ(Hex(printers.received(i)), Hex(expected[i]));
        EXPECT_EQ(ClosePrinterHandle(handles[i]), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(TwoAndEight, SeveralPrintersStress, testing::Values(2, 8));

// The stalled printer's write fails after its own stall bound; meanwhile the others print all
// they have, the default printer among them.
TEST(SeveralPrintersStall, AStalledPrinterFailsAloneWhileTheOthersPrint) {
    constexpr int kStallMs = 10000;
    constexpr int kRounds = 100;
    TcpStandInPrinter stalled(IpFamily::V4, 4096);
    SeveralPrinters others({StandInKind::kTcp, StandInKind::kFile, StandInKind::kDevicePty});
    StandInPrinter byDefault;
    ASSERT_EQ(SetDevname(2, byDefault.path().c_str(), 0), 0);
    ASSERT_EQ(SetInit(), 0);
    OrvelPrinter* stalledHandle = OpenPrinterHandle(stalled.uri().c_str());
    ASSERT_NE(stalledHandle, nullptr);
    std::vector<OrvelPrinter*> handles;
    for (size_t i = 0; i < others.size(); ++i) {
        handles.push_back(OpenPrinterHandle(others.name(i).c_str()));
        ASSERT_NE(handles.back(), nullptr);
    }
    handles.push_back(nullptr); // the default printer
    stalled.stopReading();

    std::atomic<bool> stallEnded{false};
    std::atomic<int> stalledResult{-1};
    long long stalledMs = 0;
    std::thread stalledThread([&] {
        SetCurrentPrinter(stalledHandle);
        CurrentLink().m_WriteStallMs = kStallMs;
        std::vector<char> picture(4 << 20, 0x55);
        const auto start = Clock::now();
        stalledResult = PrintTransmit(picture.data(), static_cast<int>(picture.size()));
        stalledMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        stallEnded = true;
    });
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    std::atomic<int> finishedDuringStall{0};
    for (OrvelPrinter* handle : handles) {
        threads.emplace_back([&, handle] {
            SetCurrentPrinter(handle);
            for (int round = 0; round < kRounds; ++round)
                failures += PrintString("line\n", 1) != 0;
            finishedDuringStall += !stallEnded;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    stalledThread.join();

    EXPECT_EQ(failures, 0);
    EXPECT_EQ(finishedDuringStall, static_cast<int>(handles.size()));
    EXPECT_EQ(stalledResult, 1);
    EXPECT_GE(stalledMs, kStallMs);
    EXPECT_LT(stalledMs, kStallMs + 30000); // generous: a busy machine
    const Bytes lines = [&] {
        Bytes all;
        for (int round = 0; round < kRounds; ++round)
            all = Concat({all, TextBytes("line\n")});
        return all;
    }();
    for (size_t i = 0; i < others.size(); ++i) {
        ASSERT_TRUE(others.waitForBytes(i, lines.size()));
        EXPECT_EQ(Hex(others.received(i)), Hex(lines)) << others.name(i);
        EXPECT_EQ(ClosePrinterHandle(handles[i]), 0);
    }
    ASSERT_TRUE(byDefault.waitForBytes(lines.size()));
    EXPECT_EQ(Hex(byDefault.received()), Hex(lines));
    EXPECT_EQ(ClosePrinterHandle(stalledHandle), 0);
    SetClose();
}

} // namespace
