// The frame of every job: the printer chosen before any input is read, the link opened only
// once the job's bytes are known to be sendable, an optional cut, the link closed. While the
// link is open, SIGINT and SIGTERM stop the job once the printer has the command in progress
// whole (stop_signals.h); the tool then ends by that signal.
#ifndef ORVEL_PRINT_JOB_H
#define ORVEL_PRINT_JOB_H

#include "arguments.h"
#include "printer_choice.h"
#include "stop_signals.h"

#include <functional>
#include <memory>
#include <string>

struct Job {
    std::string subcommand;
    PrinterChoice printer;
    bool cut = false; // --cut: feed past the cutter and cut when the job has gone out
};

// The option every printing subcommand takes beside the common ones.
constexpr KnownOption kCutOption = {"--cut", false};

// Reads --printer (or the environment) and --cut into *job. False: message shown, exit 2.
bool PrepareJob(const std::string& subcommand, const ParsedArguments& parsed, Job* job);

// A job whose link opens part way through reading its input: a picture streamed band by band
// opens it once its first band is known to be sendable.
class OpenedJob {
  public:
    OpenedJob(const Job& job, const std::string& what);
    ~OpenedJob(); // closes a link still open, with no cut
    OpenedJob(const OpenedJob&) = delete;
    OpenedJob& operator=(const OpenedJob&) = delete;

    // Opens the printer and takes SIGINT and SIGTERM. False: message shown, exit 1.
    bool Open();
    bool opened() const { return stopSignals_ != nullptr; }
    // Cuts when asked and the job was sent whole, closes, and says what the printer did not
    // take; ends the tool by a stop signal that came. Returns the exit status.
    int Finish(bool sent);

  private:
    const Job& job_;
    std::string what_;
    std::unique_ptr<StopSignals> stopSignals_;
};

// Opens the printer, runs send, cuts when asked, closes. send returns false when the printer
// did not take the job; failure then says what was not taken ("the picture"). A job stopped by
// a signal sends no cut and ends the tool by that signal once the link is closed. Returns the
// exit status.
int RunJob(const Job& job, const std::function<bool()>& send, const std::string& what);

#endif
