// Status queries: the DLE EOT reply tables of both operations, the rule order, which requests
// go out, and the five-attempt frame with a silent, a slow and a closed printer.
#include "connection/link_state.h"
#include "escpos_bytes.h"
#include "orvelprintsdk.h"
#include "stand_in_printer.h"

#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

Bytes Request(uint8_t kind) {
    return {DLE, EOT, kind};
}

// A serial link to a stand-in printer that answers the given DLE EOT kinds with one byte
// each and leaves the others unanswered. A short reply budget keeps silent cases quick.
struct StatusPrinter {
    explicit StatusPrinter(const std::map<uint8_t, uint8_t>& replies, int timeoutMs = 20,
                           int replyDelayMs = 0) {
        for (uint8_t kind = 1; kind <= 5; ++kind) {
            auto reply = replies.find(kind);
            if (reply != replies.end())
                printer.answer(Request(kind), {reply->second}, replyDelayMs);
            else
                printer.answerOnce(Request(kind), {}); // silent, but counted
        }
        m_Timeout = timeoutMs;
        SetDevname(1, printer.path().c_str(), 0);
        EXPECT_EQ(SetInit(), 0);
    }
    ~StatusPrinter() { SetClose(); }
    // How many times each of the kinds 1 to 5 was asked.
    std::string asked() const {
        std::string counts;
        for (uint8_t kind = 1; kind <= 5; ++kind)
            counts += std::to_string(printer.requestCount(Request(kind)));
        return counts;
    }
    StandInPrinter printer;
};

struct StatusRow {
    const char* why;
    std::map<uint8_t, uint8_t> replies; // kind -> reply byte; a missing kind stays unanswered
    int code;
    const char* asked; // request counts of kinds 1 to 5
};

TEST(GetStatus, FoldsTheFourRepliesByTheRuleOrder) {
    const StatusRow rows[] = {
        {"ready", {{1, 0x16}, {2, 0x12}, {3, 0x12}, {4, 0x12}}, 0, "11110"},
        {"all bits of 0x16 and more", {{1, 0xFF}, {2, 0x00}, {3, 0x00}, {4, 0x00}}, 0, "11110"},
        {"kind 1 lacks 0x04; 2-4 not asked", {{1, 0x12}, {2, 0}, {3, 0}, {4, 0}}, 2, "10000"},
        {"kind 1 lacks 0x02", {{1, 0x14}}, 2, "10000"},
        {"kind 1 lacks 0x10", {{1, 0x06}}, 2, "10000"},
        {"cover open", {{1, 0x16}, {2, 0x04}, {3, 0}, {4, 0}}, 3, "11000"},
        {"cover open beats the error bit", {{1, 0x16}, {2, 0x44}, {3, 0}, {4, 0}}, 3, "11000"},
        {"autocutter error", {{1, 0x16}, {2, 0}, {3, 0x08}, {4, 0}}, 4, "11100"},
        {"autocutter beats recoverable", {{1, 0x16}, {2, 0}, {3, 0x48}, {4, 0}}, 4, "11100"},
        {"autocutter beats remembered error",
         {{1, 0x16}, {2, 0x40}, {3, 0x08}, {4, 0}},
         4,
         "11100"},
        {"recoverable error", {{1, 0x16}, {2, 0}, {3, 0x40}, {4, 0}}, 5, "11100"},
        {"paper end 0x20", {{1, 0x16}, {2, 0}, {3, 0}, {4, 0x20}}, 7, "11110"},
        {"paper end 0x40", {{1, 0x16}, {2, 0}, {3, 0}, {4, 0x40}}, 7, "11110"},
        {"paper end beats remembered error", {{1, 0x16}, {2, 0x40}, {3, 0}, {4, 0x60}}, 7, "11110"},
        {"remembered error", {{1, 0x16}, {2, 0x40}, {3, 0}, {4, 0x00}}, 6, "11110"},
        {"remembered error beats near end", {{1, 0x16}, {2, 0x40}, {3, 0}, {4, 0x0C}}, 6, "11110"},
        {"near end 0x04", {{1, 0x16}, {2, 0}, {3, 0}, {4, 0x04}}, 8, "11110"},
        {"near end 0x08", {{1, 0x16}, {2, 0}, {3, 0}, {4, 0x08}}, 8, "11110"},
        // an unanswered request fails the attempt, and the frame asks again from kind 1
        {"kind 4 silent", {{1, 0x16}, {2, 0}, {3, 0}}, 1, "55550"},
    };
    for (const StatusRow& row : rows) {
        StatusPrinter link(row.replies);
        EXPECT_EQ(GetStatus(), row.code) << row.why;
        EXPECT_EQ(link.asked(), row.asked) << row.why;
    }
}

TEST(GetStatusspecial, FoldsKindOneAndKindFive) {
    const StatusRow rows[] = {
        {"none of the tested bits", {{1, 0x16}, {5, 0x70}}, 0, "10001"},
        {"0x80 is tested first", {{1, 0x16}, {5, 0x81}}, 4, "10001"},
        {"0x01", {{1, 0x16}, {5, 0x0F}}, 5, "10001"},
        {"0x08 before 0x02 and 0x04", {{1, 0x16}, {5, 0x0E}}, 6, "10001"},
        {"0x02 before 0x04", {{1, 0x16}, {5, 0x06}}, 7, "10001"},
        {"0x04", {{1, 0x16}, {5, 0x04}}, 8, "10001"},
        {"kind 1 lacks a bit; 5 not asked", {{1, 0x12}, {5, 0x80}}, 2, "10000"},
        {"kind 5 silent is not retried", {{1, 0x16}}, 3, "10001"},
        {"kind 1 silent, five attempts", {{5, 0x80}}, 1, "50000"},
    };
    for (const StatusRow& row : rows) {
        StatusPrinter link(row.replies);
        EXPECT_EQ(GetStatusspecial(), row.code) << row.why;
        EXPECT_EQ(link.asked(), row.asked) << row.why;
    }
}

TEST(StatusFrame, SilentPrinterGetsFiveAttemptsWithTheirPauses) {
    StatusPrinter link({});
    Clock::time_point start = Clock::now();
    EXPECT_EQ(GetStatus(), 1);
    // Five attempts, each followed by 30 + 30 ms on a serial link.
    EXPECT_GE(Clock::now() - start, milliseconds(5 * 60));
    EXPECT_EQ(link.asked(), "50000");
}

TEST(StatusFrame, AnswerOnTheSecondAttemptEndsTheRetries) {
    StatusPrinter link({{1, 0x16}, {2, 0}, {3, 0}, {4, 0}});
    link.printer.answerOnce(Request(1), {}); // the first request goes unanswered
    EXPECT_EQ(GetStatus(), 0);
    EXPECT_EQ(link.asked(), "21110");
}

TEST(StatusFrame, ReplyLateWithinTheBudgetCounts) {
    // The reply budget is 10 tries of 40 ms; each reply comes 60 ms after its request.
    StatusPrinter link({{1, 0x16}, {5, 0x02}}, 400, 60);
    EXPECT_EQ(GetStatusspecial(), 7);
    EXPECT_EQ(link.asked(), "10001");
}

TEST(StatusFrame, ClosedSerialLinkAnswersOneWithoutWriting) {
    StatusPrinter link({{1, 0x16}, {2, 0}, {3, 0}, {4, 0}, {5, 0}});
    SetClose();
    Clock::time_point start = Clock::now();
    EXPECT_EQ(GetStatus(), 1);
    EXPECT_GE(Clock::now() - start, milliseconds(5 * 60));
    EXPECT_EQ(GetStatusspecial(), 1);
    EXPECT_TRUE(link.printer.received().empty());
    // The API mutex is free again: a command runs (and fails on the closed link).
    EXPECT_EQ(PrintNextHT(), 1);
}

} // namespace
