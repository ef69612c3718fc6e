#include "stop_signals.h"

#include "progress.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

const int kStopSignals[2] = {SIGINT, SIGTERM};
volatile sig_atomic_t stopSignal = 0;
// Made before the signals are taken: the handler only writes it.
char notice[160];
size_t noticeLength = 0;

void TakeDefaultAction(int signal) {
    struct sigaction plain = {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(signal, &plain, nullptr);
}

// Async-signal-safe calls only.
void OnStopSignal(int signal) {
    ClearProgressBarNow();
    if (stopSignal != 0) {
        // Asked twice: the user does not wait for the command to be completed. The signal,
        // held while this handler runs, ends the tool when it returns.
        TakeDefaultAction(signal);
        raise(signal);
        return;
    }
    stopSignal = signal;
    const ssize_t ignored = write(2, notice, noticeLength);
    (void)ignored;
}

} // namespace

StopSignals::StopSignals(const std::string& subcommand) {
    const int length =
        std::snprintf(notice, sizeof notice,
                      "orvel-print: %s: stopping once the printer has the command in progress "
                      "(again to stop at once)\n",
                      subcommand.c_str());
    noticeLength = length < 0 ? 0 : std::min(size_t(length), sizeof notice - 1);
    struct sigaction take = {};
    take.sa_handler = OnStopSignal;
    take.sa_flags = SA_RESTART;
    sigemptyset(&take.sa_mask);
    for (int signal : kStopSignals)
        sigaddset(&take.sa_mask, signal); // one handler at a time
    for (int i = 0; i < 2; ++i) {
        if (sigaction(kStopSignals[i], nullptr, &previous_[i]) != 0 ||
            previous_[i].sa_handler == SIG_IGN)
            continue;
        taken_[i] = sigaction(kStopSignals[i], &take, nullptr) == 0;
    }
}

StopSignals::~StopSignals() {
    for (int i = 0; i < 2; ++i)
        if (taken_[i]) sigaction(kStopSignals[i], &previous_[i], nullptr);
}

bool StopRequested() {
    return stopSignal != 0;
}

void EndIfStopped() {
    const int signal = stopSignal;
    if (signal == 0) return;
    TakeDefaultAction(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal); // not reached: the default action of both is to end the process
}
