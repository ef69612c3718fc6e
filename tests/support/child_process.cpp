/*
 * Forks a child to run the body, polls it against a deadline, and turns its wait status and
 * resource usage into a ChildOutcome.
 */
#include "child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

std::string ChildOutcome::Describe() const {
    char text[160];
    if (!finished)
        snprintf(text, sizeof text, "still running after %.1f s (killed)", seconds);
    else if (signal != 0)
        snprintf(text, sizeof text, "killed by signal %d after %.1f s", signal, seconds);
    else
        snprintf(text, sizeof text, "exit %d after %.2f s, peak %ld KiB", exitCode, seconds,
                 peakRssKb);
    return text;
}

ChildOutcome RunInChild(const std::function<int()>& body, int limitMs) {
    using Clock = std::chrono::steady_clock;
    ChildOutcome outcome;
    // Output still buffered at the fork would be copied into the child and written twice.
    fflush(nullptr);
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child < 0) return outcome;
    if (child == 0) {
        // An exception leaves 255 as the exit code, since it must not unwind into the parent's
        // code copied by the fork.
        int result = 255;
        try {
            result = body();
        } catch (...) {
        }
        fflush(nullptr);
        // _exit skips exit handlers and static destructors inherited from the parent, and flushes
        // no stdio, hence the flush before it.
        _exit(result & 0xFF);
    }
    const auto limit = start + std::chrono::milliseconds(limitMs);
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t done = wait4(child, &status, WNOHANG, &usage);
        if (done == child) {
            outcome.finished = true;
            break;
        }
        if (done < 0 && errno != EINTR) break;
        if (Clock::now() >= limit) {
            kill(child, SIGKILL);
            // This blocking wait reaps the killed child and fills in usage; finished stays false,
            // so its SIGKILL is not reported as the body's own signal.
            wait4(child, &status, 0, &usage);
            break;
        }
        usleep(2000);
    }
    outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    outcome.peakRssKb = usage.ru_maxrss;
    if (outcome.finished) {
        if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    }
    return outcome;
}
