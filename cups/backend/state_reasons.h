// The printer's real-time status replies (DLE EOT 1 to 4) as CUPS printer-state-reasons, and
// the STATE: lines that tell the scheduler what changed.
#ifndef ORVEL_CUPS_BACKEND_STATE_REASONS_H
#define ORVEL_CUPS_BACKEND_STATE_REASONS_H

#include <string>
#include <vector>

// One bit per reason the backend reports.
enum StateReason : unsigned {
    kReasonMediaEmpty = 1u << 0, // media-empty-error: roll paper end (DLE EOT 4, 0x20 or 0x40)
    kReasonDoorOpen = 1u << 1,   // door-open-error: cover open (DLE EOT 2, 0x04)
    kReasonCutter = 1u << 2,     // cutter-jam-error: autocutter error (DLE EOT 3, 0x08)
    kReasonOther = 1u << 3,      // other-error: a recoverable error (DLE EOT 3, 0x40), or the
                                 // error bit (DLE EOT 2, 0x40) that no reason above explains
    kReasonOffline = 1u << 4,    // offline-report: DLE EOT 1 lacks one of the bits 0x16
    kReasonMediaLow = 1u << 5,   // media-low-report: near end (DLE EOT 4, 0x04 or 0x08)
    kReasonTimedOut = 1u << 6,   // timed-out-report: a status request went unanswered
};
constexpr unsigned kAllReasons = (1u << 7) - 1;
// The printer prints nothing while one of these holds, so the job waits.
constexpr unsigned kWaitingReasons =
    kReasonMediaEmpty | kReasonDoorOpen | kReasonCutter | kReasonOther | kReasonOffline;

// The reasons of the reply bytes to DLE EOT 1 to 4 (replies[0] to replies[3]), each -1 when no
// reply came: the first missing reply gives timed-out-report alone.
unsigned ReasonsFromReplies(const int replies[4]);

// "media-empty-error,door-open-error": the keywords of the set bits, in the order above.
std::string ReasonKeywords(unsigned reasons);

// The STATE: lines (without their line end) that take the scheduler from one set to the
// other: "STATE: -..." for what cleared, then "STATE: +..." for what appeared; none when equal.
std::vector<std::string> StateLines(unsigned before, unsigned after);

// Why the job waits, for the INFO: line: the first waiting reason in the order above ("the
// printer is out of paper"); empty when none holds.
std::string WaitingMessage(unsigned reasons);

#endif
