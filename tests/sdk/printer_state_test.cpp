// GetPrinterState through the stand-in printers (a pseudo-terminal as serial port and as device
// file, a TCP connection): every condition bit, stale bytes and noise, a printer that answers
// some requests, late or never, and links that cannot answer.
#include "connection/link_state.h"
#include "escpos_bytes.h"
#include "fifo_printer.h"
#include "orvelprintsdk.h"
#include "stand_in_printer.h"
#include "tcp_stand_in_printer.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

const Bytes kFourRequests = {DLE, EOT, 1, DLE, EOT, 2, DLE, EOT, 3, DLE, EOT, 4};
const std::array<uint8_t, 4> kReady = {0x16, 0x12, 0x12, 0x12};

Bytes Request(uint8_t kind) {
    return {DLE, EOT, kind};
}

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

enum class Via { SerialPort, DeviceFile, Tcp };

const char* Name(Via via) {
    return via == Via::SerialPort ? "serial port" : via == Via::DeviceFile ? "device file" : "TCP";
}

// The default printer opened on a stand-in of the given kind, with the given reply budget.
class StatePrinter {
  public:
    StatePrinter(Via via, int budgetMs) {
        if (via == Via::Tcp) {
            tcp_ = std::make_unique<TcpStandInPrinter>();
            SetDevname(2, tcp_->uri().c_str(), 0);
        } else {
            pty_ = std::make_unique<StandInPrinter>();
            SetDevname(via == Via::SerialPort ? 1 : 2, pty_->path().c_str(), 0);
        }
        m_Timeout = budgetMs;
        opened_ = SetInit() == 0;
    }
    ~StatePrinter() { SetClose(); }
    StatePrinter(const StatePrinter&) = delete;
    StatePrinter& operator=(const StatePrinter&) = delete;

    bool opened() const { return opened_; }
    AnsweringStandIn& answers() {
        return tcp_ ? static_cast<AnsweringStandIn&>(*tcp_) : static_cast<AnsweringStandIn&>(*pty_);
    }
    Bytes received() const { return tcp_ ? tcp_->received() : pty_->received(); }
    // Each of the four requests answered with its byte, delayMs after it came.
    void answerAll(const std::array<uint8_t, 4>& replies, int delayMs = 0) {
        for (uint8_t kind = 1; kind <= 4; ++kind)
            answers().answer(Request(kind), {replies[kind - 1]}, delayMs);
    }

  private:
    std::unique_ptr<StandInPrinter> pty_;
    std::unique_ptr<TcpStandInPrinter> tcp_;
    bool opened_ = false;
};

const Via kEveryVia[] = {Via::SerialPort, Via::DeviceFile, Via::Tcp};

// The struct's conditions in declaration order.
std::array<int, 9> Conditions(const OrvelPrinterState& s) {
    return {s.online,      s.coverOpen,        s.feedButton,         s.paperEnd,    s.paperNearEnd,
            s.cutterError, s.recoverableError, s.unrecoverableError, s.drawerSensor};
}

std::string Replies(const OrvelPrinterState& s) {
    return Hex(Bytes(s.reply, s.reply + 4));
}

constexpr std::array<int, 9> kNoneKnown = {-1, -1, -1, -1, -1, -1, -1, -1, -1};

TEST(GetPrinterState, EveryConditionBitOfTheFourReplies) {
    struct Row {
        const char* why;
        std::array<uint8_t, 4> replies;
        // online, coverOpen, feedButton, paperEnd, paperNearEnd, cutterError, recoverable,
        // unrecoverable, drawerSensor
        std::array<int, 9> conditions;
    };
    const Row rows[] = {
        {"ready, drawer pin high", {0x16, 0x12, 0x12, 0x12}, {1, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"offline bit 0x08", {0x1E, 0x12, 0x12, 0x12}, {0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"drawer pin low: not the healthy byte",
         {0x12, 0x12, 0x12, 0x12},
         {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"cover open", {0x16, 0x16, 0x12, 0x12}, {1, 1, 0, 0, 0, 0, 0, 0, 1}},
        {"feed button", {0x16, 0x1A, 0x12, 0x12}, {1, 0, 1, 0, 0, 0, 0, 0, 1}},
        {"cutter error", {0x16, 0x12, 0x1A, 0x12}, {1, 0, 0, 0, 0, 1, 0, 0, 1}},
        {"unrecoverable error", {0x16, 0x12, 0x32, 0x12}, {1, 0, 0, 0, 0, 0, 0, 1, 1}},
        {"recoverable error", {0x16, 0x12, 0x52, 0x12}, {1, 0, 0, 0, 0, 0, 1, 0, 1}},
        {"near end, bit 0x04", {0x16, 0x12, 0x12, 0x16}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"near end, bit 0x08", {0x16, 0x12, 0x12, 0x1A}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"paper end, bit 0x20", {0x16, 0x12, 0x12, 0x32}, {1, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"paper end, bit 0x40", {0x16, 0x12, 0x12, 0x52}, {1, 0, 0, 1, 0, 0, 0, 0, 1}},
        // GetStatus stops at the first condition; every one is reported here.
        {"offline and out of paper", {0x1E, 0x32, 0x12, 0x7E}, {0, 0, 0, 1, 1, 0, 0, 0, 1}},
        {"cover open, cutter and paper near end",
         {0x16, 0x16, 0x1A, 0x1E},
         {1, 1, 0, 0, 1, 1, 0, 0, 1}},
        {"everything at once", {0x1E, 0x5E, 0x7A, 0x7E}, {0, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (Via via : kEveryVia) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(Name(via)) + ": " + row.why);
            // A budget far above the answer time: the call ends when the fourth reply is in.
            StatePrinter printer(via, 20000);
            ASSERT_TRUE(printer.opened());
            printer.answerAll(row.replies);
            OrvelPrinterState state;
            const Clock::time_point start = Clock::now();
            EXPECT_EQ(GetPrinterState(&state), 0);
            EXPECT_LT(MsSince(start), 10000);
            EXPECT_EQ(state.answered, 4);
            EXPECT_EQ(Replies(state), Hex(Bytes(row.replies.begin(), row.replies.end())));
            EXPECT_EQ(Conditions(state), row.conditions);
            EXPECT_EQ(Hex(printer.received()), Hex(kFourRequests));
        }
    }
}

TEST(GetPrinterState, DiscardsStaleInputAndSkipsNoise) {
    const Bytes earlier = {GS, 'I', 0x01};
    for (Via via : kEveryVia) {
        SCOPED_TRACE(Name(via));
        StatePrinter printer(via, 3000);
        ASSERT_TRUE(printer.opened());
        // An earlier request read one byte of its reply; the other three wait unread and look
        // like status replies.
        printer.answers().answerOnce(earlier, {0x16, 0x1E, 0x7E, 0x7E});
        Bytes copy = earlier;
        char first = 0;
        ASSERT_EQ(GetTransmit(reinterpret_cast<char*>(copy.data()), 3, &first, 1), 1);
        // Bytes that no status reply can be come before and between the real ones.
        printer.answers().answer(Request(1), {0x00, 0x81, 0x16});
        printer.answers().answer(Request(2), {0xFF, 0x12});
        printer.answers().answer(Request(3), {0x12});
        printer.answers().answer(Request(4), {0x12, 0x93});

        OrvelPrinterState state;
        EXPECT_EQ(GetPrinterState(&state), 0);
        EXPECT_EQ(Replies(state), "16 12 12 12");
        EXPECT_EQ(Conditions(state), (std::array<int, 9>{1, 0, 0, 0, 0, 0, 0, 0, 1}));
    }
}

TEST(GetPrinterState, SomeRepliesLateOrNone) {
    for (Via via : kEveryVia) {
        SCOPED_TRACE(Name(via));
        {
            // Kinds 1 and 2 answered, 3 and 4 never: what came, and -1 for the rest.
            StatePrinter printer(via, 300);
            ASSERT_TRUE(printer.opened());
            printer.answers().answer(Request(1), {0x1E});
            printer.answers().answer(Request(2), {0x16});
            OrvelPrinterState state;
            const Clock::time_point start = Clock::now();
            EXPECT_EQ(GetPrinterState(&state), 2);
            EXPECT_GE(MsSince(start), 300);
            EXPECT_EQ(state.answered, 2);
            EXPECT_EQ(Replies(state), "1E 16 00 00");
            EXPECT_EQ(Conditions(state), (std::array<int, 9>{0, 1, 0, -1, -1, -1, -1, -1, 1}));
        }
        {
            // Every reply late, within the budget: all count.
            StatePrinter printer(via, 5000);
            ASSERT_TRUE(printer.opened());
            printer.answerAll({0x16, 0x12, 0x12, 0x32}, 100);
            OrvelPrinterState state;
            EXPECT_EQ(GetPrinterState(&state), 0);
            EXPECT_EQ(state.paperEnd, 1);
        }
        {
            // Replies later than the budget, and a silent printer: no answer, after the budget.
            StatePrinter printer(via, 200);
            ASSERT_TRUE(printer.opened());
            printer.answerAll(kReady, 2000);
            OrvelPrinterState state;
            const Clock::time_point start = Clock::now();
            EXPECT_EQ(GetPrinterState(&state), 1);
            EXPECT_GE(MsSince(start), 200);
            EXPECT_EQ(state.answered, 0);
            EXPECT_EQ(Replies(state), "00 00 00 00");
            EXPECT_EQ(Conditions(state), kNoneKnown);
            printer.answers().silence();
            EXPECT_EQ(GetPrinterState(&state), 1);
        }
    }
}

TEST(GetPrinterState, LinksThatCannotAnswer) {
    OrvelPrinterState state;
    EXPECT_EQ(GetPrinterState(nullptr), 1);

    // Closed: nothing written.
    StatePrinter printer(Via::SerialPort, 3000);
    ASSERT_TRUE(printer.opened());
    printer.answerAll(kReady);
    SetClose();
    state.answered = 3;
    EXPECT_EQ(GetPrinterState(&state), 1);
    EXPECT_EQ(state.answered, 0);
    EXPECT_EQ(Conditions(state), kNoneKnown);
    EXPECT_TRUE(printer.received().empty());

    // A FIFO is written only: not asked, no wait for the budget.
    TempDir dir;
    FifoPrinter fifo(dir.file("printer"));
    ASSERT_TRUE(fifo.ready());
    SetDevname(2, fifo.path().c_str(), 0);
    m_Timeout = 20000;
    ASSERT_EQ(SetInit(), 0);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(GetPrinterState(&state), 1);
    EXPECT_LT(MsSince(start), 10000);
    EXPECT_FALSE(fifo.TakeUpTo(1));
    SetClose();
    m_Timeout = 3000;
}

TEST(GetPrinterState, AsksTheCallingThreadsCurrentPrinter) {
    TcpStandInPrinter first;
    TcpStandInPrinter second;
    first.answer(kFourRequests, {0x16, 0x12, 0x12, 0x32});  // out of paper
    second.answer(kFourRequests, {0x16, 0x16, 0x12, 0x12}); // cover open
    OrvelPrinter* a = OpenPrinterHandle(first.uri().c_str());
    OrvelPrinter* b = OpenPrinterHandle(second.uri().c_str());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    OrvelPrinterState state;
    ASSERT_EQ(SetCurrentPrinter(a), 0);
    EXPECT_EQ(GetPrinterState(&state), 0);
    EXPECT_EQ(Replies(state), "16 12 12 32");
    ASSERT_EQ(SetCurrentPrinter(b), 0);
    EXPECT_EQ(GetPrinterState(&state), 0);
    EXPECT_EQ(Replies(state), "16 16 12 12");
    // The default printer has no link open.
    ASSERT_EQ(SetCurrentPrinter(nullptr), 0);
    EXPECT_EQ(GetPrinterState(&state), 1);
    EXPECT_EQ(ClosePrinterHandle(a), 0);
    EXPECT_EQ(ClosePrinterHandle(b), 0);
}

} // namespace
