// The status replies to DLE EOT 1 to 4 as printer-state-reasons, and the STATE: lines between
// two sets of reasons.
#include "state_reasons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(StateReasons, RepliesBecomeReasons) {
    // Reply bytes as the virtual printer and the SDK's status rules read them: 16 12 12 12 is
    // a healthy printer.
    struct Row {
        const char* what;
        int replies[4];
        const char* keywords;
        bool waits;
    } rows[] = {
        {"ready", {0x16, 0x12, 0x12, 0x12}, "", false},
        {"paper end", {0x16, 0x12, 0x12, 0x72}, "media-empty-error", true},
        {"paper end, bit 0x20 only", {0x16, 0x12, 0x12, 0x32}, "media-empty-error", true},
        {"near end", {0x16, 0x12, 0x12, 0x1E}, "media-low-report", false},
        {"near end under paper end", {0x16, 0x12, 0x12, 0x7E}, "media-empty-error", true},
        {"cover open", {0x16, 0x16, 0x12, 0x12}, "door-open-error", true},
        {"cutter error", {0x16, 0x12, 0x1A, 0x12}, "cutter-jam-error", true},
        {"recoverable error", {0x16, 0x12, 0x52, 0x12}, "other-error", true},
        {"error bit alone", {0x16, 0x52, 0x12, 0x12}, "other-error", true},
        // A printer sets the error bit with its errors: it adds nothing to the named one.
        {"error bit with cover open", {0x16, 0x56, 0x12, 0x12}, "door-open-error", true},
        {"error bit with paper end", {0x16, 0x52, 0x12, 0x72}, "media-empty-error", true},
        {"not ready", {0x12, 0x12, 0x12, 0x12}, "offline-report", true},
        {"cover open and paper end",
         {0x16, 0x16, 0x12, 0x72},
         "media-empty-error,door-open-error",
         true},
        // The first missing reply makes the rest meaningless.
        {"no reply", {-1, -1, -1, -1}, "timed-out-report", false},
        {"no reply to 4", {0x16, 0x16, 0x12, -1}, "timed-out-report", false},
    };
    for (const Row& row : rows) {
        const unsigned reasons = ReasonsFromReplies(row.replies);
        EXPECT_EQ(ReasonKeywords(reasons), row.keywords) << row.what;
        EXPECT_EQ((reasons & kWaitingReasons) != 0, row.waits) << row.what;
        EXPECT_EQ(WaitingMessage(reasons).empty(), !row.waits) << row.what;
    }
    EXPECT_EQ(WaitingMessage(kReasonMediaEmpty | kReasonDoorOpen), "the printer is out of paper");
}

TEST(StateReasons, LinesSayWhatClearedThenWhatAppeared) {
    struct Row {
        unsigned before, after;
        std::vector<std::string> lines;
    } rows[] = {
        {0, 0, {}},
        {kReasonMediaLow, kReasonMediaLow, {}},
        {0, kReasonMediaEmpty | kReasonDoorOpen, {"STATE: +media-empty-error,door-open-error"}},
        {kReasonMediaEmpty, 0, {"STATE: -media-empty-error"}},
        {kReasonMediaEmpty | kReasonMediaLow,
         kReasonMediaLow | kReasonDoorOpen,
         {"STATE: -media-empty-error", "STATE: +door-open-error"}},
        {kAllReasons,
         kReasonTimedOut,
         {"STATE: -media-empty-error,door-open-error,cutter-jam-error,other-error,"
          "offline-report,media-low-report"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(StateLines(row.before, row.after), row.lines)
            << std::hex << row.before << " -> " << row.after;
}
