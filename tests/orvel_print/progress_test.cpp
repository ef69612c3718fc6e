// The progress bar: drawn on standard error when it is a terminal (here a pseudo-terminal the
// test reads), cleared at the end; nothing at all when standard error is a pipe.
#include "fifo_printer.h"
#include "image_fixtures.h"
#include "test_files.h"
#include "tool_run.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The master side of a fresh pseudo-terminal and its slave, raw, so what the tool writes
// arrives as it is.
class Terminal {
  public:
    Terminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios settings{};
        if (slave_ >= 0 && tcgetattr(slave_, &settings) == 0) {
            cfmakeraw(&settings);
            tcsetattr(slave_, TCSANOW, &settings);
        }
    }
    ~Terminal() {
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
    }
    int slave() const { return slave_; }
    std::string path() const { return master_ >= 0 ? ptsname(master_) : ""; }
    // Everything written so far, at most 1 MiB (waits briefly for the last bytes).
    std::string Drain() { return Read(200); }
    // What has been written and not read yet, without waiting.
    std::string ReadNow() { return Read(0); }

  private:
    std::string Read(int waitMs) {
        std::string got;
        pollfd ready = {master_, POLLIN, 0};
        while (got.size() < (1u << 20) && poll(&ready, 1, waitMs) == 1) {
            char buffer[4096];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, size_t(n));
        }
        return got;
    }

    int master_ = -1, slave_ = -1;
};

TEST(OrvelPrintProgress, BarOnATerminalIsDrawnAndCleared) {
    TempDir dir;
    Terminal terminal;
    ASSERT_GE(terminal.slave(), 0);
    WriteFileBytes(dir.file("big.bin"), Bytes(64 * 1024, 'x'));
    VirtualPrinterRun printer(dir.path(), true);
    ASSERT_TRUE(printer.started());
    ToolOptions options;
    options.errorFd = terminal.slave();
    options.environment = {"ORVEL_PRINT_PROGRESS_MS=0"}; // draw at every piece
    const ToolRun run =
        RunTool({"raw", "--printer", printer.printerName(), dir.file("big.bin")}, options);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 0);
    const std::string shown = terminal.Drain();
    EXPECT_NE(shown.find("\r[#"), std::string::npos) << shown.substr(0, 200);
    EXPECT_NE(shown.find(" 50%   32.0 KiB of 64.0 KiB"), std::string::npos) << shown.substr(0, 200);
    EXPECT_NE(shown.find(" left"), std::string::npos) << shown.substr(0, 200);
    // The last thing written clears the line.
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\x1b[K");
}

// A printer that takes nothing after its first page (a FIFO nobody reads) holds the job. Ctrl-C
// asks it to stop once the printer has the rest of the picture's band, which can never come
// (27 KiB, the pipe holds 4), and says so; a second Ctrl-C ends it at once, and the bar is
// cleared before the program goes.
TEST(OrvelPrintProgress, InterruptedJobClearsTheBar) {
    TempDir dir;
    FifoPrinter stuckPrinter(dir.file("printer"));
    Terminal terminal;
    ASSERT_TRUE(stuckPrinter.ready());
    ASSERT_GE(terminal.slave(), 0);
    WritePng(dir.file("band.png"), 576, 384, PNG_COLOR_TYPE_RGB, 8, Bytes(576 * 384 * 3, 0));
    ToolOptions options;
    options.errorFd = terminal.slave();
    options.environment = {"ORVEL_PRINT_PROGRESS_MS=0"};
    std::string shown;
    int interrupts = 0;
    options.watch = [&](pid_t child, const ToolRun&) {
        shown += terminal.ReadNow();
        const bool due = interrupts == 0
                             ? shown.find("\r[") != std::string::npos
                             : shown.find("(again to stop at once)\n") != std::string::npos;
        if (interrupts < 2 && due && kill(child, SIGINT) == 0) ++interrupts;
    };
    const ToolRun run =
        RunTool({"picture", "--printer", stuckPrinter.path(), dir.file("band.png")}, options);
    const std::string last = shown.substr(shown.size() - std::min<size_t>(shown.size(), 400));
    ASSERT_TRUE(run.finished) << interrupts << " interrupts, the terminal ends: " << last;
    EXPECT_EQ(interrupts, 2) << last;
    EXPECT_EQ(run.signal, SIGINT);
    shown += terminal.Drain();
    EXPECT_NE(shown.find("\r[....."), std::string::npos) << shown.substr(0, 200);
    EXPECT_NE(shown.find(" of 27.0 KiB"), std::string::npos) << shown.substr(0, 200);
    EXPECT_NE(shown.find("orvel-print: picture: stopping once the printer has the command in "
                         "progress"),
              std::string::npos)
        << shown.substr(0, 400);
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\x1b[K");
}

TEST(OrvelPrintProgress, NothingWhenNotATerminalOrTheJobIsShort) {
    TempDir dir;
    WriteFileBytes(dir.file("big.bin"), Bytes(64 * 1024, 'x'));
    VirtualPrinterRun printer(dir.path(), true);
    ASSERT_TRUE(printer.started());
    // Standard error a pipe: not one byte, even when asked to draw at every piece.
    ToolOptions piped;
    piped.environment = {"ORVEL_PRINT_PROGRESS_MS=0"};
    const ToolRun run =
        RunTool({"raw", "--printer", printer.printerName(), dir.file("big.bin")}, piped);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // A terminal, but a job done before the bar's half-second delay: nothing drawn.
    Terminal terminal;
    ASSERT_GE(terminal.slave(), 0);
    ToolOptions quick;
    quick.errorFd = terminal.slave();
    const ToolRun shortJob = RunTool({"text", "--printer", printer.printerName(), "short"}, quick);
    EXPECT_EQ(shortJob.status, 0);
    EXPECT_EQ(terminal.Drain(), "");
}

} // namespace
