// orvel-print status: asks DLE EOT 1 to 4, prints one line per condition found and exits with
// the condition that matters most, in GetStatus's order (its code + 1):
//   0 ready, 1 cannot open or no answer, 3 offline, 4 cover open, 5 cutter error,
//   6 recoverable error, 7 error, 8 paper end, 9 paper near end.
#include "arguments.h"
#include "job.h"
#include "orvelprintsdk.h"
#include "tool.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kTries = 3; // per request, while no reply comes

struct Condition {
    int kind;          // the DLE EOT request whose reply shows it
    unsigned char any; // set when any of these bits is
    const char* line;
    int exitStatus;
};
// GetStatus's order: the first listed that holds gives the exit status.
const Condition kConditions[] = {
    {2, 0x04, "cover open", 4}, {3, 0x08, "cutter error", 5}, {3, 0x40, "recoverable error", 6},
    {4, 0x60, "paper end", 8},  {2, 0x40, "error", 7},        {4, 0x0C, "paper near end", 9},
};

// The reply byte to DLE EOT kind; false when none came.
bool Ask(int kind, unsigned char* reply) {
    for (int attempt = 0; attempt < kTries; ++attempt) {
        char request[3] = {0x10, 0x04, char(kind)};
        char answer[1] = {0};
        if (GetTransmit(request, 3, answer, 1) == 1) {
            *reply = static_cast<unsigned char>(answer[0]);
            return true;
        }
    }
    return false;
}

} // namespace

int RunStatus(const std::vector<std::string>& arguments) {
    const char* name = "status";
    ParsedArguments parsed;
    const ParseResult result = ParseArguments(name, arguments, {}, &parsed);
    if (result != ParseResult::kParsed) return ExitStatusOf(result);
    if (!parsed.operands.empty())
        return UsageError(name, "takes no operand, not " + Quoted(parsed.operands[0]));
    Job job;
    if (!PrepareJob(name, parsed, &job)) return kExitUsage;
    if (!OpenPrinter(name, job.printer)) return kExitPrinter;

    unsigned char replies[5] = {};
    bool answered = Ask(1, &replies[1]);
    // A printer-status byte without its fixed bits is a printer that cannot report the rest.
    const bool online = answered && (replies[1] & 0x16) == 0x16 && (replies[1] & 0x08) == 0;
    for (int kind = 2; online && answered && kind <= 4; ++kind)
        answered = Ask(kind, &replies[kind]);
    ClosePrinter();
    if (!answered) {
        Complain(name, "the printer " + DescribePrinter(job.printer) + " does not answer");
        return kExitPrinter;
    }
    if (!online) {
        std::printf("offline (printer status %02X)\n", replies[1]);
        return 3;
    }
    int exitStatus = kExitOk;
    for (const Condition& condition : kConditions)
        if (replies[condition.kind] & condition.any) {
            std::printf("%s\n", condition.line);
            if (exitStatus == kExitOk) exitStatus = condition.exitStatus;
        }
    if (exitStatus == kExitOk) std::printf("ready\n");
    return exitStatus;
}
