// Devices that do not behave like a willing printer: one that hangs up in the middle of a write,
// one that stops reading, one whose disk is full, a terminal with its own line discipline, a
// signal storm during a long write, a program without standard input or with no controlling
// terminal. Each case runs in a child process under a time limit, so a write that hangs fails
// its case instead of the suite, and each must leave the API mutex free for the next command.
#include "child_process.h"
#include "connection/link_state.h"
#include "orvelprintsdk.h"
#include "stand_in_printer.h"
#include "test_files.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCaseLimitMs = 20000;
constexpr size_t kMiB = 1 << 20;
constexpr uint8_t CR = 0x0D;
constexpr uint8_t XOFF = 0x13;

Bytes Pattern(size_t count) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

int Open(int kind, const std::string& path, int baudrate = 115200) {
    if (SetDevname(kind, path.c_str(), baudrate) != 0) return 1;
    testing::internal::CaptureStdout(); // the serial line's success line
    const int result = SetInit();
    testing::internal::GetCapturedStdout();
    return result;
}

int Send(const Bytes& bytes) {
    return PrintTransmit(reinterpret_cast<char*>(const_cast<uint8_t*>(bytes.data())),
                         static_cast<int>(bytes.size()));
}

// The pty master closed after 5000 bytes of a 1 MiB write: the rest can never arrive.
void PrinterHangsUpMidWrite() {
    StandInPrinter printer;
    ASSERT_EQ(Open(2, printer.path()), 0);
    printer.vanishAfter(5000);
    const Bytes data = Pattern(kMiB);
    EXPECT_EQ(Send(data), 1);
    EXPECT_EQ(printer.received(), Pattern(5000));
    EXPECT_EQ(PrintString("after", 1), 1);
}

std::atomic<int> interrupts{0};
void CountInterrupt(int) {
    ++interrupts;
}

// SIGALRM every millisecond, without SA_RESTART, while 1 MiB goes out: every byte arrives in
// order and the write reports success.
void SignalsInterruptALongWrite() {
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        // The printer's reader thread inherits the blocked signal; only the writer takes it.
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &alarm, nullptr);
        StandInPrinter printer;
        pthread_sigmask(SIG_UNBLOCK, &alarm, nullptr);
        ASSERT_EQ(Open(kind, printer.path(), 9600), 0); // serial: the whole buffer per call
        struct sigaction action {};
        action.sa_handler = CountInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(SIGALRM, &action, nullptr);
        const itimerval every{{0, 1000}, {0, 1000}};
        setitimer(ITIMER_REAL, &every, nullptr);
        interrupts = 0;
        const Bytes data = Pattern(kMiB);
        const int result = Send(data);
        const itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        EXPECT_EQ(result, 0);
        EXPECT_GT(interrupts, 0) << "no signal came during the write";
        ASSERT_TRUE(printer.waitForBytes(data.size(), 10000));
        EXPECT_TRUE(printer.received() == data) << "bytes lost or out of order";
        SetClose();
    }
}

// /dev/full refuses every byte with ENOSPC; a file that may not grow past 64 KiB takes the first
// 64 KiB of a write and refuses the rest, as a file on a full disk does.
void DiskIsFull() {
    constexpr size_t kRoom = 64 * 1024;
    TempDir dir;
    const std::string spool = dir.file("spool");
    WriteFileText(spool, "");
    signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
    rlimit size{};
    getrlimit(RLIMIT_FSIZE, &size);
    size.rlim_cur = kRoom;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &size), 0);
    for (const std::string& path : {std::string("/dev/full"), spool}) {
        SCOPED_TRACE(path);
        ASSERT_EQ(Open(2, path), 0);
        EXPECT_EQ(Send(Pattern(200000)), 1);
        EXPECT_EQ(PrintString("x", 1), 1);
        SetClose();
    }
    EXPECT_EQ(ReadFileBytes(spool), Pattern(kRoom));
}

// A printer that stops reading (paper out) with the stall bound at 300 ms: the 1 MiB write
// gives up once nothing has been accepted for that long, and a command another thread started
// meanwhile gets the mutex and, the printer reading again, goes out.
void PrinterStopsReading() {
    constexpr int kStallMs = 300;
    m_WriteStallMs = kStallMs;
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        StandInPrinter printer;
        ASSERT_EQ(Open(kind, printer.path(), 9600), 0);
        printer.stopReading();
        const Bytes data = Pattern(kMiB);
        int result = -1;
        Clock::duration took{};
        std::thread writer([&] {
            const auto start = Clock::now();
            result = Send(data);
            took = Clock::now() - start;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the writer holds the mutex
        int otherResult = -1;
        std::thread other([&] { otherResult = PrintString("next", 1); });
        writer.join();
        printer.resumeReading();
        other.join();
        EXPECT_EQ(result, 1);
        EXPECT_GE(took, std::chrono::milliseconds(kStallMs));
        EXPECT_LT(took, std::chrono::milliseconds(kStallMs + 3000));
        EXPECT_EQ(otherResult, 0);
        const Bytes next = TextBytes("next");
        EXPECT_TRUE(WaitUntil([&] {
            const Bytes got = printer.received();
            return got.size() >= next.size() && Bytes(got.end() - 4, got.end()) == next;
        }));
        SetClose();
    }
}

// A device file that is a terminal with a new terminal's line discipline: after SetInit no
// byte is translated either way and an XOFF from the printer does not stop the output; the
// speed stays as it was.
void TerminalDeviceFileIsRaw() {
    m_WriteStallMs = 2000; // a stopped output fails instead of hanging
    m_Timeout = 200;
    StandInPrinter printer(PtyLine::AsNew);
    {
        const int slave = open(printer.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(slave, 0);
        termios settings{};
        tcgetattr(slave, &settings);
        cfsetispeed(&settings, B9600);
        cfsetospeed(&settings, B9600);
        tcsetattr(slave, TCSANOW, &settings);
        close(slave);
    }
    printer.answer({DLE, EOT, 1}, {XOFF, CR});
    ASSERT_EQ(Open(2, printer.path()), 0);
    termios settings{};
    ASSERT_EQ(tcgetattr(m_DevPort, &settings), 0);
    EXPECT_EQ(settings.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | IXANY | ISTRIP), 0u);
    EXPECT_EQ(settings.c_oflag & OPOST, 0u);
    EXPECT_EQ(settings.c_lflag & (ISIG | ICANON | ECHO | IEXTEN), 0u);
    EXPECT_EQ(cfgetospeed(&settings), static_cast<speed_t>(B9600));

    char request[] = {DLE, EOT, 1};
    char reply[4] = {};
    EXPECT_EQ(GetTransmit(request, 3, reply, sizeof reply), 2);
    EXPECT_EQ(Hex(Bytes(reply, reply + 2)), Hex({XOFF, CR}));
    const Bytes text = {'A', LF, 'B', CR, XOFF, 'C'};
    EXPECT_EQ(Send(text), 0);
    ASSERT_TRUE(printer.waitForBytes(3 + text.size()));
    EXPECT_EQ(Hex(printer.received()), Hex(Concat({{DLE, EOT, 1}, text})));
}

// Standard input closed: the link must not become descriptor 0, which reads as "not open".
void StandardInputClosed() {
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        if (fcntl(0, F_GETFD) == -1) {
            ASSERT_EQ(open("/dev/null", O_RDONLY), 0); // so the printer does not take it
        }
        StandInPrinter printer;
        close(0);
        const int before = CountOpenDescriptors();
        ASSERT_EQ(SetDevname(kind, printer.path().c_str(), 115200), 0);
        ASSERT_EQ(SetInit(), 0);
        EXPECT_GT(m_DevPort, 2);
        EXPECT_EQ(fcntl(0, F_GETFD), -1) << "descriptor 0 taken";
        EXPECT_EQ(PrintString("ok", 1), 0);
        ASSERT_TRUE(printer.waitForBytes(2));
        EXPECT_EQ(printer.received(), TextBytes("ok"));
        SetClose();
        EXPECT_EQ(m_DevPort, 0);
        EXPECT_EQ(CountOpenDescriptors(), before);
        EXPECT_EQ(fcntl(0, F_GETFD), -1);
    }
}

// A daemon (a session leader without a controlling terminal) opening a terminal as its printer
// must not acquire it: the printer vanishing would then hang it up with SIGHUP.
void SessionLeaderGetsNoControllingTerminal() {
    ASSERT_GE(setsid(), 0);
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        StandInPrinter printer;
        ASSERT_EQ(Open(kind, printer.path()), 0);
        const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_LT(tty, 0) << "the printer became the controlling terminal";
        if (tty >= 0) close(tty);
        printer.vanish();
        EXPECT_EQ(PrintString("lost", 1), 1);
        SetClose();
    }
}

struct StubbornCase {
    const char* name;
    void (*body)();
};

const StubbornCase kCases[] = {
    {"PrinterHangsUpMidWrite", PrinterHangsUpMidWrite},
    {"SignalsInterruptALongWrite", SignalsInterruptALongWrite},
    {"DiskIsFull", DiskIsFull},
    {"PrinterStopsReading", PrinterStopsReading},
    {"TerminalDeviceFileIsRaw", TerminalDeviceFileIsRaw},
    {"StandardInputClosed", StandardInputClosed},
    {"SessionLeaderGetsNoControllingTerminal", SessionLeaderGetsNoControllingTerminal},
};

void PrintTo(const StubbornCase& c, std::ostream* out) {
    *out << c.name;
}

class StubbornDevice : public testing::TestWithParam<StubbornCase> {};

TEST_P(StubbornDevice, GivesTheDocumentedResultWithinItsLimit) {
    const StubbornCase& c = GetParam();
    const ChildOutcome outcome = RunInChild(
        [&c] {
            c.body();
            SetClose();
            if (pthread_mutex_trylock(&mutex_lock) == 0)
                pthread_mutex_unlock(&mutex_lock);
            else
                ADD_FAILURE() << "the API mutex is still held";
            return testing::Test::HasFailure() ? 1 : 0;
        },
        kCaseLimitMs);
    EXPECT_TRUE(outcome.finished && outcome.signal == 0 && outcome.exitCode == 0)
        << c.name << ": " << outcome.Describe();
}

INSTANTIATE_TEST_SUITE_P(Cases, StubbornDevice, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<StubbornCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
