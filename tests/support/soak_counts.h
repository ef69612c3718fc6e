// Process-wide counts for soak tests: a resource count that grows over cycles is a leak.
#ifndef ORVEL_TESTS_SOAK_COUNTS_H
#define ORVEL_TESTS_SOAK_COUNTS_H

#include <functional>

// Threads of this process (entries of /proc/self/task).
int CountThreads();
// Polls condition every 2 ms until it holds; false after timeoutMs.
bool SoakWaitUntil(const std::function<bool()>& condition, int timeoutMs = 3000);

#endif
