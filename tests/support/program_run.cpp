/*
 * Runs a child program to its end or to a time limit and gathers its exit state and output.
 * RunProgram sends both output streams to temporary files and reads them after the child has been
 * reaped, so a talkative child cannot block on a full pipe. Describe and LinesStartingWith then
 * turn the result into text for failure messages and checks.
 */
#include "program_run.h"

#include "test_files.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

std::string ProgramRun::Describe() const {
    std::ostringstream text;
    text << (finished ? "finished" : "killed at the limit") << ", exit " << exitCode << ", signal "
         << signal << ", stderr:\n"
         << errors;
    return text.str();
}

// A failed fork returns the defaults: not finished, exit code -1, no signal, no output. The
// program is started by path, without a PATH search.
ProgramRun RunProgram(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment, const std::string& stdinPath,
                      int limitMs) {
    ProgramRun run;
    TempDir dir;
    const std::string outPath = dir.file("stdout"), errPath = dir.file("stderr");
    const std::string inPath = stdinPath.empty() ? "/dev/null" : stdinPath;
    // Everything the child needs is made before the fork: it only redirects and execs.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // The given entries first: getenv finds the first of a name.
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    for (char** entry = environ; *entry != nullptr; ++entry)
        envp.push_back(*entry);
    envp.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) return run;
    if (child == 0) {
        const int in = open(inPath.c_str(), O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Exit code 126 tells a failed redirection from 127, a failed exec. _exit keeps the child
        // from running exit handlers or flushing stdio buffers copied from the parent.
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    pid_t reaped = 0;
    // WNOHANG returns 0 while the child still runs, so this polls every 2 ms until it ends or the
    // deadline passes.
    while ((reaped = waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (reaped == 0) {
        kill(child, SIGKILL);
        // This wait blocks, but SIGKILL cannot be caught, and it leaves no zombie. The signal then
        // normally reads 9 and the exit code stays -1.
        waitpid(child, &status, 0);
    } else {
        run.finished = true;
    }
    // A child either exits or dies by a signal, so at most one of the two fields leaves its
    // default.
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    if (FileExists(outPath)) run.output = ReadFileBytes(outPath);
    if (FileExists(errPath)) {
        const Bytes errors = ReadFileBytes(errPath);
        run.errors.assign(errors.begin(), errors.end());
    }
    return run;
}

// Given "ERROR: a", "INFO: b" and "ERROR: c" with the prefix "ERROR: ", the result is the first
// and third lines joined by one newline, with none at the end. A line shorter than the prefix
// cannot match.
std::string LinesStartingWith(const std::string& text, const std::string& prefix) {
    std::istringstream lines(text);
    std::string line, found;
    while (std::getline(lines, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            found += (found.empty() ? "" : "\n") + line;
    return found;
}
