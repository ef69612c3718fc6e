// Runs a program (the filter, cupsfilter) as CUPS would: arguments, extra environment, standard
// input from a file, standard output and error collected, under a time limit.
#ifndef ORVEL_TESTS_PROGRAM_RUN_H
#define ORVEL_TESTS_PROGRAM_RUN_H

#include "escpos_bytes.h"

#include <string>
#include <vector>

struct ProgramRun {
    bool finished = false; // false: killed at the limit (or not started)
    int exitCode = -1;
    int signal = 0;
    Bytes output;       // standard output
    std::string errors; // standard error
    std::string Describe() const;
};

// arguments[0] is the program's path. environment: NAME=VALUE entries added to the test's.
// stdinPath empty: /dev/null.
ProgramRun RunProgram(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment, const std::string& stdinPath,
                      int limitMs);

// The standard error lines that start with prefix ("ERROR: "), joined by newlines.
std::string LinesStartingWith(const std::string& text, const std::string& prefix);

#endif
