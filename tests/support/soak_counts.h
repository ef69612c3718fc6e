// Process-wide counts for soak tests: a resource count that grows over cycles is a leak.
#ifndef ORVEL_TESTS_SOAK_COUNTS_H
#define ORVEL_TESTS_SOAK_COUNTS_H

// Threads of this process (entries of /proc/self/task).
int CountThreads();

#endif
