#include "state_reasons.h"

namespace {

struct ReasonName {
    unsigned bit;
    const char* keyword;
    const char* waiting; // why the job waits; nullptr for reasons it does not wait for
};

// In the order of the enum: the most specific error first.
constexpr ReasonName kReasons[] = {
    {kReasonMediaEmpty, "media-empty-error", "the printer is out of paper"},
    {kReasonDoorOpen, "door-open-error", "the printer's cover is open"},
    {kReasonCutter, "cutter-jam-error", "the printer's cutter is jammed"},
    {kReasonOther, "other-error", "the printer reports an error"},
    {kReasonOffline, "offline-report", "the printer is not ready"},
    {kReasonMediaLow, "media-low-report", nullptr},
    {kReasonTimedOut, "timed-out-report", nullptr},
};

} // namespace

unsigned ReasonsFromReplies(const int replies[4]) {
    for (int n = 0; n < 4; ++n)
        if (replies[n] < 0) return kReasonTimedOut;
    const int printer = replies[0], offline = replies[1], error = replies[2], paper = replies[3];
    unsigned reasons = 0;
    if ((printer & 0x16) != 0x16) reasons |= kReasonOffline;
    if (offline & 0x04) reasons |= kReasonDoorOpen;
    if (error & 0x08) reasons |= kReasonCutter;
    if (error & 0x40) reasons |= kReasonOther;
    if (paper & 0x60)
        reasons |= kReasonMediaEmpty;
    else if (paper & 0x0C)
        reasons |= kReasonMediaLow;
    // A printer sets the error bit alongside each of its errors; alone it is an error of its own.
    if ((offline & 0x40) && !(reasons & (kReasonMediaEmpty | kReasonDoorOpen | kReasonCutter)))
        reasons |= kReasonOther;
    return reasons;
}

std::string ReasonKeywords(unsigned reasons) {
    std::string keywords;
    for (const ReasonName& reason : kReasons) {
        if (!(reasons & reason.bit)) continue;
        if (!keywords.empty()) keywords += ',';
        keywords += reason.keyword;
    }
    return keywords;
}

std::vector<std::string> StateLines(unsigned before, unsigned after) {
    std::vector<std::string> lines;
    if (const unsigned cleared = before & ~after)
        lines.push_back("STATE: -" + ReasonKeywords(cleared));
    if (const unsigned appeared = after & ~before)
        lines.push_back("STATE: +" + ReasonKeywords(appeared));
    return lines;
}

std::string WaitingMessage(unsigned reasons) {
    for (const ReasonName& reason : kReasons)
        if ((reasons & reason.bit) && reason.waiting) return reason.waiting;
    return "";
}
