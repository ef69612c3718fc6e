// Runs the built orvel-print as a child process under a time limit, and serves it the virtual
// printer program (TCP or pseudo-terminal) whose receipts and text views are read back.
#ifndef ORVEL_TESTS_ORVEL_PRINT_TOOL_RUN_H
#define ORVEL_TESTS_ORVEL_PRINT_TOOL_RUN_H

#include "program_output.h"
#include "symbol_decoder.h"

#include <ZXing/BarcodeFormat.h>

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

struct ToolRun {
    bool finished = false; // it ended (exited or by a signal); false: killed at the time limit
    int status = -1;       // exit status when it exited
    int signal = 0;        // the signal that ended it, if one did
    std::string out, err;  // standard output; standard error (empty when it went elsewhere)
};

struct ToolOptions {
    std::vector<std::string> environment; // "NAME=value" added; ORVEL_PRINTER is unset first
    std::string input = "/dev/null";      // the file on standard input
    int errorFd = -1;                     // standard error goes here when >= 0, else a pipe
    int limitMs = 20000;
    std::string program; // another copy of the program; empty: the one built
    std::string argv0;   // the program's first word, when not its path
    std::string folder;  // the working folder, when not this one
    // Called every few milliseconds while the program runs, with its process id and what it
    // has written so far, to signal it once a condition holds.
    std::function<void(pid_t child, const ToolRun& soFar)> watch;
};

ToolRun RunTool(const std::vector<std::string>& arguments, const ToolOptions& options = {});

// The virtual printer program for one test; stopped (receipts written) by Stop or at the end.
class VirtualPrinterRun {
  public:
    // tcp: --listen 127.0.0.1:0, else --pty; extra: more options such as {"--status", "error"}.
    VirtualPrinterRun(const std::string& folder, bool tcp,
                      const std::vector<std::string>& extra = {});
    ~VirtualPrinterRun();
    VirtualPrinterRun(const VirtualPrinterRun&) = delete;
    VirtualPrinterRun& operator=(const VirtualPrinterRun&) = delete;

    bool started() const { return !printerName_.empty(); }
    // What --printer takes: socket://127.0.0.1:PORT or the terminal's path.
    const std::string& printerName() const { return printerName_; }
    // Waits until it has interpreted everything sent before; false when it did not answer.
    bool Sync() const;
    // Stops it once it has interpreted everything sent; its listing (what it did not understand,
    // events).
    std::string Stop();
    // Receipt number (from 1) as a picture, width 0 when there is none; its text view.
    LumImage Receipt(int number) const;
    std::string Text(int number) const;
    std::string ReceiptPath(int number, const char* extension) const;

  private:
    std::string folder_, printerName_;
    ProgramOutput program_;
    bool stopped_ = false;
};

// The text of the one symbol of the format on a picture ("(no symbol)" when none is found).
std::string DecodeFormat(const LumImage& picture, ZXing::BarcodeFormat format);

#endif
