#include "printer_job.h"

#include "message_lines.h"
#include "orvelprintsdk.h"
#include "state_reasons.h"

#include <cups/backend.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A printer that misses its first answer once may still answer; one that misses twice is
// taken for one without a way back (a write-only device file).
constexpr int kFirstCheckTries = 2;
// The answer after the last piece confirms that the printer has read every byte before it
// (it reads its requests in order with the data); a printer that answered before and stays
// silent now has vanished with the data unread.
constexpr int kConfirmTries = 3;
constexpr std::chrono::seconds kRepeatWaitingMessage{2};

bool Cancelled(const volatile sig_atomic_t* cancelled) {
    return *cancelled != 0;
}

// Sleeps ms, cut short by a signal that cancels the job.
void PauseUnlessCancelled(int ms, const volatile sig_atomic_t* cancelled) {
    timespec left{ms / 1000, (ms % 1000) * 1000000L};
    while (!Cancelled(cancelled) && nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// Asks the printer for its state and tells the scheduler what changed.
class PrinterWatch {
  public:
    explicit PrinterWatch(FILE* messages) : messages_(messages) {}

    // The reasons that hold now (none for a printer that has never answered), asking up to
    // tries times while a reply is missing.
    unsigned Check(int tries = 1) {
        if (!watching_) return 0;
        if (!answered_ && tries < kFirstCheckTries) tries = kFirstCheckTries;
        int replies[4];
        Ask(replies);
        for (int asked = 1; asked < tries && replies[3] < 0; ++asked)
            Ask(replies);
        unsigned now = ReasonsFromReplies(replies);
        if (!answered_ && (now & kReasonTimedOut)) {
            watching_ = false;
            std::fprintf(messages_, "INFO: The printer does not answer status requests; "
                                    "printing without watching its state\n");
            now = 0;
        }
        answered_ = answered_ || watching_;
        if ((now != reported_ || !reportedOnce_) && watching_) {
            std::string shown;
            for (int reply : replies) {
                char hex[12] = "--";
                if (reply >= 0) std::snprintf(hex, sizeof hex, "%02X", unsigned(reply));
                shown += std::string(" ") + hex;
            }
            std::fprintf(messages_, "DEBUG: status replies%s\n", shown.c_str());
        }
        Report(now);
        return now;
    }

    // Clears the reasons of an error: once the job ends nobody watches them any more.
    void ForgetErrors() { Report(reported_ & ~kWaitingReasons); }

  private:
    // The four replies in one exchange; -1 for each that did not come.
    void Ask(int replies[4]) {
        OrvelPrinterState state;
        GetPrinterState(&state);
        for (int n = 0; n < 4; ++n)
            replies[n] = n < state.answered ? state.reply[n] : -1;
    }

    void Report(unsigned now) {
        // The first report clears whatever an earlier job may have left and sets what holds.
        std::vector<std::string> lines =
            reportedOnce_ ? StateLines(reported_, now) : StateLines(kAllReasons & ~now, 0);
        if (!reportedOnce_)
            for (const std::string& line : StateLines(0, now))
                lines.push_back(line);
        for (const std::string& line : lines)
            std::fprintf(messages_, "%s\n", line.c_str());
        reported_ = now;
        reportedOnce_ = true;
    }

    FILE* messages_;
    unsigned reported_ = 0;
    bool reportedOnce_ = false;
    bool watching_ = true;
    bool answered_ = false;
};

class Job {
  public:
    Job(const JobInput& input, const JobTiming& timing, const volatile sig_atomic_t* cancelled,
        FILE* messages)
        : input_(input), timing_(timing), cancelled_(cancelled), messages_(messages),
          watch_(messages) {}

    int Run(const PrinterLink& link) {
        std::fprintf(messages_, "STATE: +connecting-to-device\n");
        std::fprintf(messages_, "INFO: Connecting to the %s\n", link.shown.c_str());
        SetDevname(link.kind, link.name.c_str(), link.value);
        bool connected = false;
        {
            // The SDK reports a missing Bluetooth adapter on standard error by itself.
            const SdkLinesAsDebug sdkLines(messages_);
            connected = SetInit() == 0;
        }
        std::fprintf(messages_, "STATE: -connecting-to-device\n");
        if (!connected) {
            std::fprintf(messages_, "ERROR: Cannot reach the %s; the job is tried again later\n",
                         link.shown.c_str());
            SetClose();
            return CUPS_BACKEND_RETRY;
        }
        const int result = Send();
        watch_.ForgetErrors();
        SetClose();
        return result;
    }

  private:
    // Waits until the printer can print; false when the job was cancelled meanwhile.
    bool WaitUntilReady() {
        std::string shown;
        Clock::time_point shownAt;
        for (;;) {
            const unsigned reasons = watch_.Check();
            lastCheck_ = Clock::now();
            const std::string waiting = WaitingMessage(reasons);
            if (waiting.empty()) {
                if (!printingShown_ || !shown.empty()) std::fprintf(messages_, "INFO: Printing\n");
                printingShown_ = true;
                return true;
            }
            if (Cancelled(cancelled_)) return false;
            // Said again now and then: the filters' own INFO: lines replace the printer's
            // message while they still run.
            if (waiting != shown || Clock::now() - shownAt >= kRepeatWaitingMessage) {
                std::fprintf(messages_, "INFO: Waiting: %s\n", waiting.c_str());
                shown = waiting;
                shownAt = Clock::now();
            }
            PauseUnlessCancelled(timing_.waitPollMs, cancelled_);
        }
    }

    bool CheckDue() const {
        return Clock::now() - lastCheck_ >= std::chrono::milliseconds(timing_.checkEveryMs);
    }

    int Send() {
        if (!WaitUntilReady()) return Cancel();
        std::vector<char> piece(timing_.pieceBytes);
        for (int copy = 0; copy < input_.copies; ++copy) {
            if (copy > 0 && lseek(input_.fd, 0, SEEK_SET) != 0) {
                std::fprintf(messages_, "ERROR: Cannot read the print file again for copy %d\n",
                             copy + 1);
                return CUPS_BACKEND_FAILED;
            }
            for (;;) {
                if (Cancelled(cancelled_) && !input_.fromFilter) return Cancel();
                const ssize_t got = read(input_.fd, piece.data(), piece.size());
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) {
                    std::fprintf(messages_, "ERROR: Cannot read the print data\n");
                    return CUPS_BACKEND_FAILED;
                }
                if (got == 0) break;
                if ((CheckDue() || Cancelled(cancelled_)) && !WaitUntilReady()) return Cancel();
                if (PrintTransmit(piece.data(), static_cast<int>(got)) != 0) {
                    watch_.Check(); // the scheduler sees why, when the printer says
                    std::fprintf(messages_, "ERROR: The printer stopped taking data\n");
                    return CUPS_BACKEND_FAILED;
                }
            }
        }
        if (watch_.Check(kConfirmTries) & kReasonTimedOut) {
            std::fprintf(messages_, "ERROR: The printer stopped taking data\n");
            return CUPS_BACKEND_FAILED;
        }
        std::fprintf(messages_, "INFO: Sent to the printer\n");
        return CUPS_BACKEND_OK;
    }

    int Cancel() {
        std::fprintf(messages_, "INFO: Job cancelled\n");
        return CUPS_BACKEND_FAILED;
    }

    JobInput input_;
    JobTiming timing_;
    const volatile sig_atomic_t* cancelled_;
    FILE* messages_;
    PrinterWatch watch_;
    Clock::time_point lastCheck_ = Clock::now();
    bool printingShown_ = false;
};

} // namespace

int RunPrinterJob(const PrinterLink& link, const JobInput& input, const JobTiming& timing,
                  const volatile sig_atomic_t* cancelled, FILE* messages) {
    Job job(input, timing, cancelled, messages);
    return job.Run(link);
}
