// Many threads on one serial link at once: command functions, status queries and request/reply
// calls. Every call's bytes must arrive as one contiguous piece, every reply must reach the
// thread that asked, and nothing may be lost. Built with ThreadSanitizer in CI, and in the
// normal and AddressSanitizer builds.
#include "connection/link_state.h"
#include "orvelprintsdk.h"
#include "stand_in_printer.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint8_t kMarker = 0x7F; // GS I 7F: a request whose reply proves all before it arrived

Bytes Request(int t) {
    return {GS, 0x49, static_cast<uint8_t>(0x40 + t)};
}
Bytes ReplyFor(int t) {
    return {static_cast<uint8_t>(0x40 + t), static_cast<uint8_t>(0x50 + t), 0x0D};
}

// A 1-bit BMP of 16 x 4 dots, dark-first palette, rows of 0xA5 / 0x5A.
Bytes OneBitBmp() {
    Bytes bmp = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0,  0, 40, 0, 0,   0,   16,  0, 0, 0,
                 4,   0,   0,  0, 1, 0, 1, 0, 0, 0, 0,  0, 16, 0, 0,  0, 0,   0,   0,   0, 0, 0,
                 0,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0,  0, 0,  0, 0,  0, 255, 255, 255, 0};
    for (int row = 0; row < 4; ++row)
        for (uint8_t byte : {0xA5, 0x5A, 0x00, 0x00})
            bmp.push_back(row % 2 ? byte ^ 0xFF : byte);
    return bmp;
}

// One kind of call a thread makes, with the bytes it sends when called alone.
struct Call {
    std::string name;
    std::function<bool()> run; // false: the call reported a failure or a wrong reply
    Bytes bytes;
};

class ConcurrencyStress : public testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        printer_.answer({DLE, EOT, 1}, {0x16});
        for (uint8_t kind = 2; kind <= 4; ++kind)
            printer_.answer({DLE, EOT, kind}, {0x12});
        printer_.answer({DLE, EOT, 5}, {0x00});
        for (int t = 0; t < kRequestThreads; ++t)
            printer_.answer(Request(t), ReplyFor(t));
        printer_.answer({GS, 0x49, kMarker}, {kMarker});
        m_Timeout = 100; // 10 ms between reply tries: generous under ThreadSanitizer
        // Below 115200 bit/s every call is one write; at 115200 one byte per write, the widest
        // window for another thread's bytes to slip in.
        ASSERT_EQ(SetDevname(1, printer_.path().c_str(), GetParam()), 0);
        testing::internal::CaptureStdout();
        ASSERT_EQ(SetInit(), 0);
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override { SetClose(); }

    // The bytes fn sends, taken alone: everything before the marker's reply.
    Bytes Capture(const std::function<bool()>& fn) {
        printer_.clear();
        EXPECT_TRUE(fn());
        char request[] = {GS, 0x49, static_cast<char>(kMarker)};
        char reply[1] = {};
        EXPECT_EQ(GetTransmit(request, 3, reply, 1), 1);
        Bytes bytes = printer_.received();
        EXPECT_GE(bytes.size(), 3u);
        bytes.resize(bytes.size() - 3);
        return bytes;
    }

    static constexpr int kCommandThreads = 5;
    static constexpr int kStatusThreads = 2;
    static constexpr int kRequestThreads = 5;
    StandInPrinter printer_;
};

TEST_P(ConcurrencyStress, EveryCallArrivesWholeAndEveryReplyReachesItsCaller) {
    const bool byteWrites = GetParam() >= 115200;
    const int rounds = byteWrites ? 20 : 60;

    // Per thread, the calls it cycles through.
    TempDir dir;
    const std::string bmp = dir.file("stress.bmp");
    WriteFileBytes(bmp, OneBitBmp());
    // A picture, an NV definition, a symbol drawn by the print data library and a picture
    // converted by the image conversion library: the calls that read files and load libraries
    // under the API mutex.
    const std::vector<Call> heavy = {
        {"PrintDiskbmpfile", [bmp] { return PrintDiskbmpfile(bmp.c_str()) == 0; }, {}},
        {"SetNvbmp", [bmp] { return SetNvbmp(1, bmp.c_str()) == 0; }, {}},
        {"PrintDataMatrix", [] { return PrintDataMatrix("STRESS", 2) == 0; }, {}},
        {"PrintDiskimgfile", [bmp] { return PrintDiskimgfile(bmp.c_str()) == 0; }, {}},
        {"PrintPdf417", [] { return PrintPdf417(2, 6, 0, 0, "stress") == 0; }, {}},
    };
    std::vector<std::vector<Call>> plans;
    for (int t = 0; t < kCommandThreads; ++t) {
        const std::string text = "text of thread " + std::to_string(t) + std::string(12, 'a' + t);
        const std::string digits = std::to_string(1000 + t) + "5678";
        plans.push_back({
            {"PrintString", [text] { return PrintString(text.c_str(), 0) == 0; }, {}},
            {"SetBold", [t] { return SetBold(t % 2) == 0; }, {}},
            {"Print1Dbar",
             [digits] { return Print1Dbar(3, 80, 0, 2, 10, digits.c_str()) == 0; },
             {}},
            {"SetAlignment", [t] { return SetAlignment(t % 3) == 0; }, {}},
            {"PrintFeedline", [t] { return PrintFeedline(t + 1) == 0; }, {}},
            heavy[t % heavy.size()],
        });
    }
    for (int t = 0; t < kStatusThreads; ++t)
        plans.push_back({{"GetStatus", [] { return GetStatus() == 0; }, {}},
                         {"GetStatusspecial", [] { return GetStatusspecial() == 0; }, {}}});
    for (int t = 0; t < kRequestThreads; ++t)
        plans.push_back({{"GetTransmit",
                          [t] {
                              char request[3] = {GS, 0x49, static_cast<char>(0x40 + t)};
                              char reply[8] = {};
                              const Bytes want = ReplyFor(t);
                              return GetTransmit(request, 3, reply, sizeof reply) == 3 &&
                                     Bytes(reply, reply + 3) == want;
                          },
                          {}}});
    testing::internal::CaptureStdout(); // the picture calls report progress
    for (auto& plan : plans)
        for (Call& call : plan)
            call.bytes = Capture(call.run);
    printer_.clear();
    // A command holding a request's bytes would draw a reply nobody asked for.
    std::vector<Bytes> requests = {{DLE, EOT}, {GS, 0x49}};
    for (size_t t = 0; t < kCommandThreads; ++t)
        for (const Call& call : plans[t])
            for (const Bytes& request : requests)
                ASSERT_EQ(std::search(call.bytes.begin(), call.bytes.end(), request.begin(),
                                      request.end()),
                          call.bytes.end())
                    << call.name << " holds " << Hex(request);

    std::atomic<int> failures{0};
    std::mutex expectedMutex;
    std::map<Bytes, int> expected;
    std::vector<std::thread> threads;
    for (size_t t = 0; t < plans.size(); ++t)
        threads.emplace_back([&, t] {
            std::map<Bytes, int> sent;
            for (int round = 0; round < rounds; ++round)
                for (const Call& call : plans[t]) {
                    if (!call.run()) ++failures;
                    ++sent[call.bytes];
                }
            std::lock_guard<std::mutex> lock(expectedMutex);
            for (const auto& [bytes, count] : sent)
                expected[bytes] += count;
        });
    for (std::thread& thread : threads)
        thread.join();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(failures, 0) << "calls that failed or got another thread's reply";

    size_t total = 0;
    for (const auto& [bytes, count] : expected)
        total += bytes.size() * count;
    ASSERT_TRUE(printer_.waitForBytes(total));
    const Bytes stream = printer_.received();
    ASSERT_EQ(stream.size(), total);

    // Cut the stream into whole calls, longest piece first.
    std::vector<Bytes> pieces;
    for (const auto& entry : expected)
        pieces.push_back(entry.first);
    std::sort(pieces.begin(), pieces.end(),
              [](const Bytes& a, const Bytes& b) { return a.size() > b.size(); });
    std::map<Bytes, int> arrived;
    for (size_t at = 0; at < stream.size();) {
        auto piece = std::find_if(pieces.begin(), pieces.end(), [&](const Bytes& p) {
            return at + p.size() <= stream.size() &&
                   std::equal(p.begin(), p.end(), stream.begin() + at);
        });
        ASSERT_NE(piece, pieces.end())
            << "no whole call at byte " << at << ": "
            << Hex(Bytes(stream.begin() + at, stream.begin() + std::min(at + 16, stream.size())));
        ++arrived[*piece];
        at += piece->size();
    }
    EXPECT_EQ(arrived, expected);
}

// 9600: whole writes; 115200: one byte per write.
INSTANTIATE_TEST_SUITE_P(Speeds, ConcurrencyStress, testing::Values(9600, 115200));

} // namespace
