// Starts the virtual printer program in a child with its standard output on a pipe, so a test
// can read what it prints while it runs.
#ifndef ORVEL_TESTS_PROGRAM_OUTPUT_H
#define ORVEL_TESTS_PROGRAM_OUTPUT_H

#include <csignal>
#include <cstdio>
#include <poll.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct ProgramOutput {
    pid_t child = -1;       // -1 if the pipe or the fork failed
    int fd = -1;            // the read end, for poll
    FILE* output = nullptr; // the same, for fgets; fclose closes both
};

inline ProgramOutput StartVirtualPrinter(const std::vector<std::string>& arguments) {
    const std::string program = std::string(ORVEL_TEST_BIN_DIR) + "/orvel-virtual-printer";
    // Built before the fork: the child only execs.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ProgramOutput started;
    int out[2];
    if (pipe(out) != 0) return started;
    const pid_t child = fork();
    if (child < 0) {
        close(out[0]);
        close(out[1]);
        return started;
    }
    if (child == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    started.child = child;
    started.fd = out[0];
    started.output = fdopen(out[0], "r");
    return started;
}

struct ProgramStopped {
    std::string listing; // what it printed after being asked to stop
    pid_t reaped = -1;   // what waitpid returned
    int status = 0;
};

// Asks the program to stop (SIGTERM), reads what it prints until it closes its output (at most
// maxLines lines, waiting at most waitMs for each), and reaps it.
inline ProgramStopped StopVirtualPrinter(const ProgramOutput& started, int maxLines, int waitMs) {
    ProgramStopped stopped;
    kill(started.child, SIGTERM);
    char line[512];
    pollfd ready = {started.fd, POLLIN, 0};
    for (int lines = 0; lines < maxLines && poll(&ready, 1, waitMs) == 1 &&
                        fgets(line, sizeof line, started.output);
         ++lines)
        stopped.listing += line;
    fclose(started.output);
    stopped.reaped = waitpid(started.child, &stopped.status, 0);
    return stopped;
}

#endif
