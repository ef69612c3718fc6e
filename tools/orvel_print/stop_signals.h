// SIGINT and SIGTERM while a job is being sent. A printer left inside a command (a picture band
// whose rows have not all come) takes the next job's bytes as that command's data, so the first
// signal only asks the job to stop once the printer has the command in progress whole; a notice
// on standard error says so. A second signal ends the tool at once. A signal the tool was
// started with ignored stays ignored.
#ifndef ORVEL_PRINT_STOP_SIGNALS_H
#define ORVEL_PRINT_STOP_SIGNALS_H

#include <csignal>
#include <string>

class StopSignals {
  public:
    // Takes SIGINT and SIGTERM for the job of subcommand, whose name the notice gives.
    explicit StopSignals(const std::string& subcommand);
    ~StopSignals(); // the dispositions as they were
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    struct sigaction previous_[2] = {};
    bool taken_[2] = {false, false};
};

// True once a stop signal has come.
bool StopRequested();

// When a stop signal has come: ends the tool by that signal's own default action, as shells
// expect of a program stopped from the keyboard. Returns only when none came.
void EndIfStopped();

#endif
