// orvel-print status: reads the printer's whole state in one exchange, prints one line per
// condition present and exits with the condition that matters most, in GetStatus's order:
//   0 ready, 1 cannot open or no answer, 3 offline, 4 cover open, 5 cutter error,
//   6 recoverable error, 7 error, 8 paper end, 9 paper near end.
// With --watch it asks again and again and prints the lines of each new state as it comes,
// until SIGINT or SIGTERM; the exit status is then the last state's.
#include "arguments.h"
#include "job.h"
#include "orvelprintsdk.h"
#include "tool.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int kTries = 3;          // while the printer answers nothing at all
constexpr long kWatchPauseMs = 50; // between two questions of --watch
constexpr int kExitOffline = 3;

struct Condition {
    int reply;         // index of the DLE EOT reply that shows it (kind - 1)
    unsigned char any; // present when any of these bits is set
    const char* line;
    int exitStatus; // 0: shown, no status of its own
};
// GetStatus's order: the first listed that holds gives the exit status.
const Condition kConditions[] = {
    {1, 0x04, "cover open", 4},        {2, 0x08, "cutter error", 5},
    {2, 0x40, "recoverable error", 6}, {2, 0x20, "unrecoverable error", 7},
    {3, 0x60, "paper end", 8},         {1, 0x40, "error", 7},
    {3, 0x0C, "paper near end", 9},    {1, 0x08, "feed button", 0},
};

// What one look at the printer found: the lines to print and the exit status.
struct Report {
    bool answered = false; // false: the printer does not answer (enough)
    std::vector<std::string> lines;
    int exitStatus = kExitPrinter;
};

std::string OfflineLine(unsigned char printerStatus) {
    char line[40];
    std::snprintf(line, sizeof line, "offline (printer status %02X)", printerStatus);
    return line;
}

// An offline printer is reported with what else is known; an online one needs all four.
Report Describe(int result, const OrvelPrinterState& state) {
    Report report;
    const bool offline = state.answered >= 1 && state.online == 0;
    if (result == 1 || (result != 0 && !offline)) return report;
    report.answered = true;
    report.exitStatus = kExitOk;
    if (offline) {
        report.lines.push_back(OfflineLine(state.reply[0]));
        report.exitStatus = kExitOffline;
    }
    for (const Condition& condition : kConditions) {
        if (condition.reply >= state.answered || !(state.reply[condition.reply] & condition.any))
            continue;
        report.lines.push_back(condition.line);
        if (report.exitStatus == kExitOk) report.exitStatus = condition.exitStatus;
    }
    if (report.lines.empty()) report.lines.push_back("ready");
    return report;
}

Report Look(int tries) {
    OrvelPrinterState state;
    int result = 1;
    for (int attempt = 0; attempt < tries && result == 1; ++attempt)
        result = GetPrinterState(&state);
    return Describe(result, state);
}

void PrintLines(const Report& report) {
    for (const std::string& line : report.lines)
        std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

volatile sig_atomic_t watchStopped = 0;

void OnWatchStop(int) {
    watchStopped = 1;
}

// SIGINT and SIGTERM end --watch after the question in progress; the dispositions as they
// were afterwards. A signal ignored at the start stays ignored.
class WatchSignals {
  public:
    WatchSignals() {
        struct sigaction take = {};
        take.sa_handler = OnWatchStop;
        sigemptyset(&take.sa_mask);
        for (int i = 0; i < 2; ++i)
            taken_[i] = sigaction(kSignals[i], nullptr, &previous_[i]) == 0 &&
                        previous_[i].sa_handler != SIG_IGN &&
                        sigaction(kSignals[i], &take, nullptr) == 0;
    }
    ~WatchSignals() {
        for (int i = 0; i < 2; ++i)
            if (taken_[i]) sigaction(kSignals[i], &previous_[i], nullptr);
    }
    WatchSignals(const WatchSignals&) = delete;
    WatchSignals& operator=(const WatchSignals&) = delete;

  private:
    static constexpr int kSignals[2] = {SIGINT, SIGTERM};
    struct sigaction previous_[2] = {};
    bool taken_[2] = {false, false};
};

// A pause that a stop signal cuts short.
void PauseUnlessStopped(long ms) {
    timespec left{ms / 1000, (ms % 1000) * 1000000L};
    while (!watchStopped && nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

int Watch() {
    WatchSignals signals;
    Report last;
    bool shown = false;
    while (!watchStopped) {
        Report now = Look(1);
        if (!now.answered) now.lines = {"no answer"};
        if (!shown || now.lines != last.lines) PrintLines(now);
        shown = true;
        last = now;
        PauseUnlessStopped(kWatchPauseMs);
    }
    return last.exitStatus;
}

} // namespace

int RunStatus(const std::vector<std::string>& arguments) {
    const char* name = "status";
    ParsedArguments parsed;
    const ParseResult result = ParseArguments(name, arguments, {{"--watch", false}}, &parsed);
    if (result != ParseResult::kParsed) return ExitStatusOf(result);
    if (!parsed.operands.empty())
        return UsageError(name, "takes no operand, not " + Quoted(parsed.operands[0]));
    Job job;
    if (!PrepareJob(name, parsed, &job)) return kExitUsage;
    if (!OpenPrinter(name, job.printer)) return kExitPrinter;
    if (parsed.Has("--watch")) {
        const int exitStatus = Watch();
        ClosePrinter();
        return exitStatus;
    }
    const Report report = Look(kTries);
    ClosePrinter();
    if (!report.answered) {
        Complain(name, "the printer " + DescribePrinter(job.printer) + " does not answer");
        return kExitPrinter;
    }
    PrintLines(report);
    return report.exitStatus;
}
