// The backend program as the scheduler runs it (DEVICE_URI, the job's arguments, messages on
// standard error), against the virtual printer on TCP whose condition a status file sets: the
// STATE: lines of each condition, waiting while the printer cannot print and printing once it
// can, SIGTERM while waiting, refused URIs, a printer that cannot be reached and one that never
// answers a status request, and message lines kept short whatever the URI holds. Loopback only;
// every wait is bounded.
#include "message_lines.h"
#include "printer_job.h"
#include "program_output.h"
#include "tcp_stand_in_printer.h"
#include "test_files.h"
#include "wait_until.h"

#include <cups/backend.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kWaitMs = 40000;
#else
constexpr int kWaitMs = 15000;
#endif

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

// The backend program, started as the scheduler starts it; its messages are read as they come.
class BackendRun {
  public:
    // arguments empty: the device listing. DEVICE_URI is left unset when uri is empty. Standard
    // input is a pipe that Feed writes to, as the last filter of a job does.
    BackendRun(const std::string& uri, const std::vector<std::string>& arguments) {
        std::vector<char*> argv{const_cast<char*>(uri.empty() ? "orvel" : uri.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const std::string variable = "DEVICE_URI=" + uri;
        int errors[2], out[2], in[2];
        if (pipe2(errors, O_CLOEXEC) != 0) return;
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) {
            close(errors[0]);
            close(errors[1]);
            return; // the test fails on started(); a descriptor or two more do not matter
        }
        signal(SIGPIPE, SIG_IGN); // a backend that has ended fails Feed instead
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(errors[1], 2);
            if (!uri.empty()) putenv(const_cast<char*>(variable.c_str()));
            execv(ORVEL_BACKEND_PROGRAM, argv.data());
            _exit(127);
        }
        close(errors[1]);
        close(out[1]);
        close(in[0]);
        errors_ = errors[0];
        out_ = out[0];
        input_ = in[1];
    }

    ~BackendRun() {
        EndInput();
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (errors_ >= 0) close(errors_);
        if (out_ >= 0) close(out_);
    }

    // Writes print data to its standard input; false when it has stopped reading.
    bool Feed(const std::string& data) {
        size_t sent = 0;
        while (input_ >= 0 && sent < data.size()) {
            const ssize_t wrote = write(input_, data.data() + sent, data.size() - sent);
            if (wrote <= 0) return false;
            sent += size_t(wrote);
        }
        return input_ >= 0;
    }
    void EndInput() {
        if (input_ >= 0) close(input_);
        input_ = -1;
    }

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    const std::string& messages() const { return messages_; }
    const std::string& output() const { return output_; }

    // Reads messages until the whole line has come; false after timeoutMs.
    bool WaitForLine(const std::string& line, int timeoutMs) {
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!HasLine(line)) {
            if (MsLeft(end) == 0 || !ReadSome(MsLeft(end))) return HasLine(line);
        }
        return true;
    }

    // Waits for the end (killing the program after timeoutMs) and reads the rest of its
    // messages: the exit status, or -1 when it had to be killed or a signal ended it.
    int Finish(int timeoutMs) {
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (MsLeft(end) > 0 && ReadSome(MsLeft(end))) {
        }
        // Its output may end a little before the program does (a sanitizer's checks at exit).
        int status = 0;
        pid_t done = waitpid(pid_, &status, WNOHANG);
        while (done == 0 && MsLeft(end) > 0) {
            poll(nullptr, 0, 5);
            done = waitpid(pid_, &status, WNOHANG);
        }
        if (done == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            reaped_ = true;
            return -1;
        }
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    bool HasLine(const std::string& line) const {
        return ("\n" + messages_).find("\n" + line + "\n") != std::string::npos;
    }

    // Reads what comes within timeoutMs; false once both streams have ended.
    bool ReadSome(int timeoutMs) {
        pollfd watched[2] = {{errors_, POLLIN, 0}, {out_, POLLIN, 0}};
        if (errors_ < 0 && out_ < 0) return false;
        if (poll(watched, 2, timeoutMs) <= 0) return true;
        int* fds[2] = {&errors_, &out_};
        std::string* texts[2] = {&messages_, &output_};
        for (int i = 0; i < 2; ++i) {
            if (*fds[i] < 0 || !(watched[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t got = read(*fds[i], buffer, sizeof buffer);
            if (got > 0) {
                texts[i]->append(buffer, size_t(got));
            } else {
                close(*fds[i]);
                *fds[i] = -1;
            }
        }
        return errors_ >= 0 || out_ >= 0;
    }

    pid_t pid_ = -1;
    bool reaped_ = false;
    int errors_ = -1, out_ = -1, input_ = -1;
    std::string messages_, output_;
};

// The virtual printer on a free loopback port, its conditions in a status file.
class StatusFilePrinter {
  public:
    StatusFilePrinter(const std::string& conditions) : status_(dir_.file("conditions")) {
        SetConditions(conditions);
        started_ = StartVirtualPrinter({"--listen", "127.0.0.1:0", "--out", dir_.file("r.png"),
                                        "--text", "--status-file", status_});
        char line[256] = {};
        pollfd ready = {started_.fd, POLLIN, 0};
        if (started_.child < 0 || poll(&ready, 1, kWaitMs) != 1 ||
            !fgets(line, sizeof line, started_.output))
            return;
        const std::string shown(line);
        const std::string prefix = "listening on ";
        if (shown.rfind(prefix, 0) == 0 && shown.back() == '\n')
            address_ = shown.substr(prefix.size(), shown.size() - prefix.size() - 1);
    }
    ~StatusFilePrinter() {
        if (!stopped_) Stop();
    }

    // Replaced in one step, so no status request sees a half-written file.
    void SetConditions(const std::string& conditions) {
        WriteFileText(status_ + ".new", conditions);
        rename((status_ + ".new").c_str(), status_.c_str());
    }
    // Empty when the printer did not start.
    const std::string& address() const { return address_; }
    std::string uri() const { return "orvel://socket/" + address_; }
    std::string file(const std::string& name) const { return dir_.file(name); }
    // Whatever the printer has written to its standard output since it started listening.
    std::string OutputSoFar() {
        std::string output;
        pollfd ready = {started_.fd, POLLIN, 0};
        char buffer[512];
        while (poll(&ready, 1, 0) == 1) {
            const ssize_t got = read(started_.fd, buffer, sizeof buffer);
            if (got <= 0) break;
            output.append(buffer, size_t(got));
        }
        return output;
    }
    // Stops the printer: the receipts are written, the listing returned.
    std::string Stop() {
        stopped_ = true;
        return StopVirtualPrinter(started_, 40, kWaitMs).listing;
    }

  private:
    TempDir dir_;
    std::string status_;
    ProgramOutput started_;
    std::string address_;
    bool stopped_ = false;
};

std::string ReadText(const std::string& path) {
    const Bytes bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// A receipt: one text line and a full cut.
std::string Receipt(const std::string& text) {
    return text + "\n\x1dV" + std::string(1, '\0');
}

std::string WriteReceipt(const std::string& path, const std::string& text) {
    WriteFileText(path, Receipt(text));
    return path;
}

// Reads the printer's output until it holds text; false after timeoutMs.
bool PrinterSaid(StatusFilePrinter& printer, std::string* said, const std::string& text,
                 int timeoutMs) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        *said += printer.OutputSoFar();
        if (said->find(text) != std::string::npos) return true;
        if (MsLeft(end) == 0) return false;
        poll(nullptr, 0, 10);
    }
}

// Each line a CUPS message ("KEYWORD: text") of at most kLongestMessageLine bytes.
void ExpectMessageLines(const std::string& messages, const std::string& which) {
    std::istringstream lines(messages);
    for (std::string line; std::getline(lines, line);) {
        const std::string start = line.substr(0, 100);
        EXPECT_LE(line.size(), kLongestMessageLine) << which << ": " << start;
        const size_t colon = line.find(':');
        EXPECT_TRUE(colon != std::string::npos && colon > 0 &&
                    std::all_of(line.begin(), line.begin() + colon,
                                [](char c) { return std::isupper(static_cast<unsigned char>(c)); }))
            << which << ": " << start;
    }
}

// The SDK then reports "opening socket" when asked for a Bluetooth printer.
bool NoBluetoothSockets() {
    const int probe = socket(AF_BLUETOOTH, SOCK_RAW | SOCK_CLOEXEC, 1 /* HCI */);
    if (probe >= 0) close(probe);
    return probe < 0;
}

std::vector<std::string> JobArguments(const std::string& file, const char* copies = "1") {
    return {"7", "till", "receipt", copies, "", file};
}
// Without a file: the data comes on standard input, from the filters.
const std::vector<std::string> kFilterJob = {"7", "till", "receipt", "1", ""};

} // namespace

// Each condition becomes its printer-state-reasons line. A job waits while the printer cannot
// print, until SIGTERM cancels it with nothing sent; near end is reported and the job prints.
// The printers and backends of all rows run side by side.
TEST(BackendProgram, EachConditionIsReportedAndTheJobWaitsForTheOnesThatStopPrinting) {
    struct Row {
        const char* conditions; // in the virtual printer's status file
        const char* line;       // the backend's first line that sets a reason
        const char* waiting;    // the INFO: line while it waits; nullptr: it prints
    } rows[] = {
        {"paper-end", "STATE: +media-empty-error", "INFO: Waiting: the printer is out of paper"},
        {"cover-open", "STATE: +door-open-error", "INFO: Waiting: the printer's cover is open"},
        {"cutter-error", "STATE: +cutter-jam-error",
         "INFO: Waiting: the printer's cutter is jammed"},
        {"error", "STATE: +other-error", "INFO: Waiting: the printer reports an error"},
        {"recoverable-error", "STATE: +other-error", "INFO: Waiting: the printer reports an error"},
        {"offline", "STATE: +offline-report", "INFO: Waiting: the printer is not ready"},
        {"cover-open paper-end", "STATE: +media-empty-error,door-open-error",
         "INFO: Waiting: the printer is out of paper"},
        {"paper-near-end", "STATE: +media-low-report", nullptr},
    };
    std::vector<std::unique_ptr<StatusFilePrinter>> printers;
    std::vector<std::unique_ptr<BackendRun>> backends;
    for (const Row& row : rows) {
        printers.emplace_back(new StatusFilePrinter(row.conditions));
        ASSERT_FALSE(printers.back()->address().empty()) << row.conditions;
        const std::string job = WriteReceipt(printers.back()->file("job.bin"), "CONDITION");
        backends.emplace_back(new BackendRun(printers.back()->uri(), JobArguments(job)));
        ASSERT_TRUE(backends.back()->started());
    }
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        BackendRun& backend = *backends[i];
        EXPECT_TRUE(backend.WaitForLine(row.line, kWaitMs)) << row.conditions << ":\n"
                                                            << backend.messages();
        // The first report also clears what an earlier job may have left.
        EXPECT_NE(backend.messages().find("STATE: -"), std::string::npos) << row.conditions;
        if (row.waiting) {
            EXPECT_TRUE(backend.WaitForLine(row.waiting, kWaitMs)) << row.conditions << ":\n"
                                                                   << backend.messages();
            kill(backend.pid(), SIGTERM);
            EXPECT_EQ(backend.Finish(kWaitMs), CUPS_BACKEND_FAILED) << row.conditions;
            EXPECT_NE(backend.messages().find("INFO: Job cancelled\n"), std::string::npos)
                << row.conditions << ":\n"
                << backend.messages();
        } else {
            EXPECT_EQ(backend.Finish(kWaitMs), CUPS_BACKEND_OK) << row.conditions;
        }
        const std::string listing = printers[i]->Stop();
        EXPECT_EQ(FileExists(printers[i]->file("r.png")), row.waiting == nullptr)
            << row.conditions << ": " << listing << backend.messages();
    }
}

// Out of paper when the job starts: nothing is sent until the paper is back, then every copy
// prints and the reason is cleared.
TEST(BackendProgram, WaitsWhileOutOfPaperThenPrintsEveryCopy) {
    StatusFilePrinter printer("paper-end");
    ASSERT_FALSE(printer.address().empty());
    const std::string job = WriteReceipt(printer.file("job.bin"), "PAPER IS BACK");
    BackendRun backend(printer.uri(), JobArguments(job, "2"));
    ASSERT_TRUE(backend.started());
    ASSERT_TRUE(backend.WaitForLine("STATE: +media-empty-error", kWaitMs)) << backend.messages();
    ASSERT_TRUE(backend.WaitForLine("INFO: Waiting: the printer is out of paper", kWaitMs));
    EXPECT_EQ(printer.OutputSoFar(), "") << "a receipt was printed while out of paper";
    printer.SetConditions("ready");
    EXPECT_TRUE(backend.WaitForLine("STATE: -media-empty-error", kWaitMs)) << backend.messages();
    EXPECT_EQ(backend.Finish(kWaitMs), CUPS_BACKEND_OK) << backend.messages();
    EXPECT_NE(backend.messages().find("INFO: Printing\n"), std::string::npos);
    EXPECT_EQ(backend.messages().find("STATE: +", backend.messages().find("STATE: -media")),
              std::string::npos)
        << "nothing is reported after the paper is back:\n"
        << backend.messages();
    const std::string listing = printer.Stop();
    for (const char* text : {"r.txt", "r-2.txt"})
        EXPECT_EQ(ReadText(printer.file(text)), "PAPER IS BACK\n") << text << ": " << listing;
}

// Data from the filters goes out as it comes; between pieces the printer is asked again once the
// interval has passed, and a printer that has run out of paper meanwhile holds the rest back.
TEST(BackendProgram, PaperRunningOutInTheMiddleOfAJobHoldsTheRestBack) {
    StatusFilePrinter printer("ready");
    ASSERT_FALSE(printer.address().empty());
    BackendRun backend(printer.uri(), kFilterJob);
    ASSERT_TRUE(backend.started());
    ASSERT_TRUE(backend.Feed(Receipt("FIRST")));
    std::string said;
    ASSERT_TRUE(PrinterSaid(printer, &said, "r.txt: 1 lines", kWaitMs))
        << said << backend.messages();
    printer.SetConditions("paper-end");
    std::this_thread::sleep_for(std::chrono::milliseconds(JobTiming{}.checkEveryMs + 100));
    ASSERT_TRUE(backend.Feed(Receipt("SECOND")));
    EXPECT_TRUE(backend.WaitForLine("STATE: +media-empty-error", kWaitMs)) << backend.messages();
    EXPECT_TRUE(backend.WaitForLine("INFO: Waiting: the printer is out of paper", kWaitMs));
    said += printer.OutputSoFar();
    EXPECT_EQ(said.find("r-2"), std::string::npos) << said;
    printer.SetConditions("ready");
    backend.EndInput();
    EXPECT_EQ(backend.Finish(kWaitMs), CUPS_BACKEND_OK) << backend.messages();
    const std::string listing = printer.Stop();
    EXPECT_EQ(ReadText(printer.file("r.txt")), "FIRST\n") << listing;
    EXPECT_EQ(ReadText(printer.file("r-2.txt")), "SECOND\n") << listing;
}

// Cancelled while the filters' data goes out to a printer that can print: what the filters still
// send goes through, so the printer is not left inside a command.
TEST(BackendProgram, SigtermWhileSendingLetsTheFiltersDataThrough) {
    StatusFilePrinter printer("ready");
    ASSERT_FALSE(printer.address().empty());
    BackendRun backend(printer.uri(), kFilterJob);
    ASSERT_TRUE(backend.started());
    ASSERT_TRUE(backend.WaitForLine("INFO: Printing", kWaitMs)) << backend.messages();
    kill(backend.pid(), SIGTERM);
    ASSERT_TRUE(backend.Feed(Receipt("LAST WORDS")));
    backend.EndInput();
    EXPECT_EQ(backend.Finish(kWaitMs), CUPS_BACKEND_OK) << backend.messages();
    const std::string listing = printer.Stop();
    EXPECT_EQ(ReadText(printer.file("r.txt")), "LAST WORDS\n") << listing;
}

TEST(BackendProgram, RefusedDeviceUrisStopTheQueueWithoutRepeatingThem) {
    TempDir dir;
    const std::string job = WriteReceipt(dir.file("job.bin"), "NEVER");
    const std::string hugeHost(64 * 1024, 'h');
    struct Row {
        std::string uri;
        const char* message;
    } rows[] = {
        {"orvel://socket/127.0.0.1:0",
         "ERROR: Device URI not understood: the port of a network printer is 1 to 65535"},
        {"orvel://me:secret@printer/",
         "ERROR: Device URI not understood: unknown link: usb, socket, bluetooth, or a device "
         "path"},
        {"orvel:/dev/ttyS0?baud=12345",
         "ERROR: Device URI not understood: a serial port is orvel:/dev/ttyS0?baud=RATE with a "
         "standard rate (9600, 19200, 38400, 57600, 115200, ...)"},
        // Longer than the SDK takes: no printer could ever be reached by it.
        {"orvel://socket/" + hugeHost,
         "ERROR: Device URI not understood: a network printer's host has at most 255 characters"},
        {"orvel://socket/[" + std::string(64 * 1024, 'a') + "]:9100",
         "ERROR: Device URI not understood: a network printer's host has at most 255 characters"},
        {"orvel:/dev/" + hugeHost,
         "ERROR: Device URI not understood: a device path has at most 4095 bytes, 255 to each name "
         "in it"},
    };
    for (const Row& row : rows) {
        const std::string which = row.uri.substr(0, 60);
        BackendRun backend(row.uri, JobArguments(job));
        ASSERT_TRUE(backend.started());
        EXPECT_EQ(backend.Finish(kWaitMs), CUPS_BACKEND_STOP) << which;
        EXPECT_EQ(backend.messages(), std::string(row.message) + "\n") << which;
    }
}

// Names as long as the SDK and the system take, for printers that are not there: the job is tried
// again later, and every line is a short CUPS message, the SDK's own report of a missing
// Bluetooth adapter too.
TEST(BackendProgram, LongNamesKeepEveryMessageLineShort) {
    TempDir dir;
    const std::string job = WriteReceipt(dir.file("job.bin"), "NEVER");
    std::string missing = dir.path();
    while (missing.size() < 4000)
        missing += "/" + std::string(200, 'm');
    const std::string bluetooth = "orvel://bluetooth/" + std::string(248, 'b');
    const std::string uris[] = {
        bluetooth,
        "orvel://socket/[" + std::string(255, 'a') + "]:9100", // no such IPv6 address
        "orvel:" + missing,
        "orvel:" + missing + "?baud=115200",
    };
    for (const std::string& uri : uris) {
        const std::string which = uri.substr(0, 60);
        BackendRun backend(uri, JobArguments(job));
        ASSERT_TRUE(backend.started());
        // A machine with an adapter spends some 10 s looking for the printer.
        EXPECT_EQ(backend.Finish(2 * kWaitMs), CUPS_BACKEND_RETRY) << which << backend.messages();
        EXPECT_NE(backend.messages().find("; the job is tried again later\n"), std::string::npos)
            << which << ":\n"
            << backend.messages();
        ExpectMessageLines(backend.messages(), which);
        if (uri == bluetooth && NoBluetoothSockets()) {
            EXPECT_NE(backend.messages().find("\nDEBUG: opening socket: "), std::string::npos)
                << backend.messages();
        }
    }
}

// Nothing listens on the port: the scheduler is told to try the job again later.
TEST(BackendProgram, AnUnreachablePrinterRetriesTheJobLater) {
    TempDir dir;
    const std::string job = WriteReceipt(dir.file("job.bin"), "NEVER");
    const RefusingPort refusing;
    ASSERT_NE(refusing.port(), 0);
    const std::string address = "127.0.0.1:" + std::to_string(refusing.port());
    BackendRun backend("orvel://socket/" + address, JobArguments(job));
    ASSERT_TRUE(backend.started());
    EXPECT_EQ(backend.Finish(kWaitMs), CUPS_BACKEND_RETRY) << backend.messages();
    EXPECT_NE(backend.messages().find("ERROR: Cannot reach the network printer " + address +
                                      "; the job is tried again later\n"),
              std::string::npos)
        << backend.messages();
}

// A printer without a way back (a write-only device file): the job prints without its state.
TEST(BackendProgram, APrinterThatNeverAnswersStatusStillPrints) {
    TcpStandInPrinter silent;
    TempDir dir;
    const std::string job = WriteReceipt(dir.file("job.bin"), "BLIND");
    BackendRun backend("orvel://socket/127.0.0.1:" + std::to_string(silent.port()),
                       JobArguments(job));
    ASSERT_TRUE(backend.started());
    EXPECT_EQ(backend.Finish(2 * kWaitMs), CUPS_BACKEND_OK) << backend.messages();
    EXPECT_NE(backend.messages().find("INFO: The printer does not answer status requests; "
                                      "printing without watching its state\n"),
              std::string::npos)
        << backend.messages();
    EXPECT_EQ(backend.messages().find("STATE: +", backend.messages().find("-connecting")),
              std::string::npos)
        << "no reason is set for a printer that cannot tell:\n"
        << backend.messages();
    // The backend may end before the stand-in has read its last bytes.
    const Bytes data = ReadFileBytes(job);
    const auto endsWithTheJob = [&] {
        const Bytes received = silent.received();
        return received.size() >= data.size() &&
               Bytes(received.end() - data.size(), received.end()) == data;
    };
    EXPECT_TRUE(WaitUntil(endsWithTheJob, kWaitMs))
        << "the job's bytes come last, after the status requests: " << silent.received().size()
        << " bytes";
}

// The state is asked in one exchange before the data and once more after its last byte, and
// the job ends with that answer; a printer that answers only some of the requests is taken for
// one that does not answer.
TEST(BackendProgram, AsksBeforeAndAfterTheDataInOneExchangeEach) {
    const Bytes fourRequests = {DLE, EOT, 1, DLE, EOT, 2, DLE, EOT, 3, DLE, EOT, 4};
    TcpStandInPrinter printer;
    printer.answer(fourRequests, {0x16, 0x12, 0x12, 0x12});
    TempDir dir;
    const std::string job = WriteReceipt(dir.file("job.bin"), "QUICK");
    BackendRun backend("orvel://socket/127.0.0.1:" + std::to_string(printer.port()),
                       JobArguments(job));
    ASSERT_TRUE(backend.started());
    EXPECT_EQ(backend.Finish(kWaitMs), CUPS_BACKEND_OK) << backend.messages();
    const Bytes sent = Concat({ReadFileBytes(job), fourRequests});
    const Bytes received = printer.received();
    ASSERT_GE(received.size(), fourRequests.size() + sent.size());
    EXPECT_EQ(Hex(Bytes(received.begin(), received.begin() + 12)), Hex(fourRequests));
    EXPECT_EQ(Hex(Bytes(received.end() - sent.size(), received.end())), Hex(sent));

    TcpStandInPrinter partial;
    partial.answer(fourRequests, {0x16, 0x12});
    BackendRun blind("orvel://socket/127.0.0.1:" + std::to_string(partial.port()),
                     JobArguments(job));
    ASSERT_TRUE(blind.started());
    EXPECT_EQ(blind.Finish(2 * kWaitMs), CUPS_BACKEND_OK) << blind.messages();
    EXPECT_NE(blind.messages().find("INFO: The printer does not answer status requests"),
              std::string::npos)
        << blind.messages();
}

// The printer hangs up in the middle of the data: the job fails, and the scheduler's error policy
// decides what comes next.
TEST(BackendProgram, APrinterThatHangsUpFailsTheJob) {
    TcpStandInPrinter printer;
    for (uint8_t n = 1; n <= 4; ++n)
        printer.answer({DLE, EOT, n}, {uint8_t(n == 1 ? 0x16 : 0x12)});
    printer.hangUpAfter(3 * 4 + 5000); // the first status requests and a piece and a bit
    TempDir dir;
    const std::string job = WriteReceipt(dir.file("job.bin"), std::string(256 * 1024, 'x'));
    BackendRun backend("orvel://socket/127.0.0.1:" + std::to_string(printer.port()),
                       JobArguments(job));
    ASSERT_TRUE(backend.started());
    EXPECT_EQ(backend.Finish(kWaitMs), CUPS_BACKEND_FAILED) << backend.messages();
    EXPECT_NE(backend.messages().find("ERROR: The printer stopped taking data\n"),
              std::string::npos)
        << backend.messages();
}

TEST(BackendProgram, ListsItsDeviceAndRefusesOtherArgumentCounts) {
    BackendRun listing("", {});
    ASSERT_TRUE(listing.started());
    EXPECT_EQ(listing.Finish(kWaitMs), CUPS_BACKEND_OK);
    EXPECT_EQ(listing.output(), "direct orvel://usb \"Orvel\" \"Orvel receipt printer (USB)\"\n");
    BackendRun wrong("orvel://usb", {"1", "2", "3"});
    ASSERT_TRUE(wrong.started());
    EXPECT_EQ(wrong.Finish(kWaitMs), CUPS_BACKEND_FAILED);
    EXPECT_NE(wrong.messages().find("Usage: "), std::string::npos) << wrong.messages();
}
