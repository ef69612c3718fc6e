// Runs a piece of a test in a child process under a time limit, so that a call that hangs fails
// its case instead of the whole suite, and so that its peak memory can be read.
#ifndef ORVEL_TESTS_CHILD_PROCESS_H
#define ORVEL_TESTS_CHILD_PROCESS_H

#include <functional>
#include <string>

struct ChildOutcome {
    bool finished = false; // false: still running at the limit, killed
    int exitCode = -1;     // the body's result when it finished normally
    int signal = 0;        // the signal that ended it, if any
    long peakRssKb = 0;    // the child's peak resident size
    double seconds = 0;    // wall-clock time until it ended or was killed
    std::string Describe() const;
};

// Bounds for a case that must stay small (a builder that refuses an extreme parameter): a few
// seconds and 16 MB, more under AddressSanitizer for its shadow memory and quarantine.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kSmallCasePeakRssKb = 128 * 1024;
constexpr int kSmallCaseLimitMs = 20000;
#else
constexpr long kSmallCasePeakRssKb = 16 * 1024;
constexpr int kSmallCaseLimitMs = 3000;
#endif

// Forks; the child runs body and exits with its result (0-255). The parent waits at most
// limitMs, then kills the child. Nothing the child does changes the parent's state.
ChildOutcome RunInChild(const std::function<int()>& body, int limitMs);

#endif
