// The network link: a kind-2 device name "socket://HOST[:PORT]" opens a TCP connection to a
// stand-in printer on the loopback interface, through the real socket calls. Every case that
// could hang, or that a SIGPIPE would end, runs in a child under a time limit; SIGPIPE keeps
// its default disposition there, so a send that raised it would kill the child.
#include "child_process.h"
#include "connection/link_state.h"
#include "connection/network_link.h"
#include "image_fixtures.h"
#include "orvelprintsdk.h"
#include "tcp_stand_in_printer.h"
#include "test_files.h"
#include "threads_on_one_link.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

Bytes StatusRequest(uint8_t kind) {
    return {DLE, EOT, kind};
}

int Send(const Bytes& bytes) {
    return PrintTransmit(reinterpret_cast<char*>(const_cast<uint8_t*>(bytes.data())),
                         static_cast<int>(bytes.size()));
}

Bytes Pattern(size_t count) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

// A 1-bit BMP width x height of a pattern that differs from row to row.
Bytes PatternBmp(int width, int height) {
    const int stride = BmpStride(1, width);
    Bytes rows(static_cast<size_t>(stride) * height);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<uint8_t>(i * 13 + i / static_cast<size_t>(stride));
    return MakeBmp(width, height, 1, kDarkFirstPalette, rows);
}

bool ApiMutexFree() {
    if (pthread_mutex_trylock(&mutex_lock) != 0) return false;
    pthread_mutex_unlock(&mutex_lock);
    return true;
}

// The child's verdict: 0 when no expectation failed in it.
int ChildVerdict() {
    return testing::Test::HasFailure() ? 1 : 0;
}

void ExpectChildPassed(const ChildOutcome& outcome, const std::string& what = "") {
    EXPECT_TRUE(outcome.finished && outcome.signal == 0 && outcome.exitCode == 0)
        << what << (what.empty() ? "" : ": ") << outcome.Describe();
}

std::string FamilyName(const testing::TestParamInfo<IpFamily>& info) {
    return info.param == IpFamily::V4 ? "IPv4" : "IPv6";
}

} // namespace

void PrintTo(IpFamily family, std::ostream* out) {
    *out << (family == IpFamily::V4 ? "IPv4" : "IPv6");
}

namespace {

// A fresh stand-in printer of the family and the SDK's link opened to it.
class NetworkLink : public testing::TestWithParam<IpFamily> {
  protected:
    void SetUp() override {
        if (!TcpStandInPrinter::LoopbackAvailable(GetParam()))
            GTEST_SKIP() << "this machine has no ::1";
        m_Timeout = 100; // 10 ms between reply tries
        printer_ = std::make_unique<TcpStandInPrinter>(GetParam());
        ASSERT_EQ(SetDevname(ORVEL_LINK_DEVFILE, printer_->uri().c_str(), 0), 0);
        ASSERT_EQ(SetInit(), 0);
        ASSERT_TRUE(printer_->waitForConnections(1));
    }
    void TearDown() override { SetClose(); }

    std::unique_ptr<TcpStandInPrinter> printer_;
};

// Text, a 576 x 800 picture and two NV definitions: the printer gets the very bytes a device
// file gets for the same calls, whole and in order.
TEST_P(NetworkLink, TextPictureAndNvDefinitionsArriveAsOnADeviceFile) {
    TempDir dir;
    const std::string picture = dir.file("picture.bmp");
    WriteFileBytes(picture, PatternBmp(576, 800));
    WriteFileBytes(dir.file("a.bmp"), PatternBmp(16, 8));
    WriteFileBytes(dir.file("b.bmp"), PatternBmp(24, 16));
    const std::string list = dir.file("a.bmp") + ";" + dir.file("b.bmp");
    auto sequence = [&] {
        EXPECT_EQ(PrintString("Network receipt", 0), 0);
        EXPECT_EQ(PrintDiskbmpfile(picture.c_str()), 0);
        EXPECT_EQ(SetNvbmp(2, list.c_str()), 0);
        EXPECT_EQ(PrintString("end", 1), 0);
    };
    sequence();
    SetClose();

    const std::string file = dir.file("device");
    WriteFileBytes(file, {});
    ASSERT_EQ(SetDevname(ORVEL_LINK_DEVFILE, file.c_str(), 0), 0);
    ASSERT_EQ(SetInit(), 0);
    sequence();
    SetClose();
    const Bytes expected = ReadFileBytes(file);
    // The picture went out as one GS v 0 command of 72 bytes x 800 rows.
    const Bytes header = GsV0(72, 800, {});
    ASSERT_NE(std::search(expected.begin(), expected.end(), header.begin(), header.end()),
              expected.end());

    ASSERT_TRUE(printer_->waitForBytes(expected.size()));
    const Bytes got = printer_->received();
    ASSERT_EQ(got.size(), expected.size());
    const auto differ = std::mismatch(got.begin(), got.end(), expected.begin());
    EXPECT_TRUE(differ.first == got.end())
        << "first difference at byte " << (differ.first - got.begin());
}

TEST_P(NetworkLink, StatusCodesComeBack) {
    struct Case {
        const char* what;
        Bytes replies; // to DLE EOT 1, 2, 3, 4 (GetStatus) or 1, 5 (GetStatusspecial)
        bool special;
        int code;
    };
    const Case cases[] = {
        {"ready", {0x16, 0x12, 0x12, 0x12}, false, 0},
        {"printer-status byte without 0x04", {0x12, 0x12, 0x12, 0x12}, false, 2},
        {"cover open with the error bit", {0x16, 0x44, 0x12, 0x12}, false, 3},
        {"autocutter error", {0x16, 0x12, 0x08, 0x12}, false, 4},
        {"paper end wins over the error bit", {0x16, 0x52, 0x12, 0x60}, false, 7},
        {"error bit, paper near end", {0x16, 0x52, 0x12, 0x0C}, false, 6},
        {"special: ready", {0x16, 0x00}, true, 0},
        {"special: bit 0x80 first", {0x16, 0x81}, true, 4},
        {"special: bit 0x04", {0x16, 0x04}, true, 8},
    };
    for (const Case& c : cases) {
        const uint8_t kinds[] = {1, 2, 3, 4};
        const uint8_t specialKinds[] = {1, 5};
        for (size_t i = 0; i < c.replies.size(); ++i)
            printer_->answer(StatusRequest(c.special ? specialKinds[i] : kinds[i]), {c.replies[i]});
        EXPECT_EQ(c.special ? GetStatusspecial() : GetStatus(), c.code) << c.what;
    }

    // A request and its reply of several bytes, and a silent printer.
    const Bytes identity{GS, 0x49, 0x41};
    printer_->answer(identity, TextBytes("NET-80"));
    char request[] = {GS, 0x49, 0x41};
    char reply[16] = {};
    ASSERT_EQ(GetTransmit(request, sizeof request, reply, sizeof reply), 6);
    EXPECT_EQ(std::string(reply, 6), "NET-80");
    printer_->silence();
    const auto start = Clock::now();
    EXPECT_EQ(GetStatus(), 1);
    // Five attempts, each at most the 60 ms pause and ten tries 10 ms apart.
    EXPECT_LT(SecondsSince(start), 2.0);
}

// Several threads on one network link: each line and each request arrive whole, and each reply
// reaches the thread that asked.
TEST_P(NetworkLink, ThreadsKeepCommandsAndRepliesTogether) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 12;
    for (int t = 0; t < kThreads; ++t)
        printer_->answer(ThreadRequest(t), ThreadReply(t));
    ASSERT_NO_FATAL_FAILURE(CheckThreadsOnOneLink(
        kThreads, kRounds, 300, [&](size_t count) { return printer_->waitForBytes(count); },
        [&] { return printer_->received(); }));
}

// The printer goes away in two ways: it hangs up (still listening), or it is switched off (no
// listener: connecting is refused). The next command fails; SetInit fails while the printer is
// off and reconnects once it is back.
TEST_P(NetworkLink, SetInitReconnectsAfterThePrinterComesBack) {
    // The SDK's socket has seen the printer's close.
    auto closeSeen = [] {
        pollfd state{LinkPortNow(), POLLRDHUP, 0};
        return poll(&state, 1, 0) == 1;
    };
    ASSERT_EQ(PrintString("one", 0), 0);
    ASSERT_TRUE(printer_->waitForBytes(4)); // taken before the hang-up, or it would be reset
    printer_->hangUp();
    ASSERT_TRUE(WaitUntil(closeSeen));
    EXPECT_EQ(PrintString("lost", 0), 1);
    ASSERT_EQ(SetInit(), 0);
    ASSERT_TRUE(printer_->waitForConnections(2));
    EXPECT_EQ(PrintString("two", 0), 0);
    ASSERT_TRUE(printer_->waitForBytes(8));

    printer_->stopListening();
    ASSERT_TRUE(WaitUntil(closeSeen));
    EXPECT_EQ(PrintString("lost", 0), 1);
    EXPECT_EQ(SetInit(), 1);
    EXPECT_EQ(m_DevPort, -1);
    EXPECT_EQ(PrintString("lost", 0), 1);
    printer_->listenAgain();
    ASSERT_EQ(SetInit(), 0);
    EXPECT_EQ(PrintString("three", 0), 0);
    const Bytes expected = TextBytes("one\ntwo\nthree\n");
    ASSERT_TRUE(printer_->waitForBytes(expected.size()));
    EXPECT_EQ(Hex(printer_->received()), Hex(expected));
}

// Hundreds of connections opened and closed, in every order: no descriptor is left behind, and
// the printer took one connection after another. The printer's own connection lives in this
// process too, so each count waits until the printer has caught up.
TEST_P(NetworkLink, ConnectCloseCyclesLeakNoDescriptor) {
    constexpr int kCycles = 300;
    SetClose();
    ASSERT_TRUE(WaitUntil([&] { return !printer_->connected(); }));
    const int descriptors = CountOpenDescriptors();
    int accepted = printer_->connections();
    auto openWithPrinter = [&] {
        ++accepted;
        return SetInit() == 0 && WaitUntil([&] {
                   return printer_->connections() == accepted && printer_->connected();
               });
    };
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        ASSERT_TRUE(openWithPrinter()) << cycle;
        if (cycle % 3 == 0) { // SetInit closes the open connection first
            ASSERT_TRUE(openWithPrinter()) << cycle;
        }
        ASSERT_EQ(CountOpenDescriptors(), descriptors + 2) << cycle; // both ends
        if (cycle % 50 == 0) {
            ASSERT_EQ(PrintString("x", 1), 0) << cycle;
        }
        SetClose();
        if (cycle % 5 == 0) SetClose(); // closing a closed link does nothing
        ASSERT_TRUE(WaitUntil([&] { return !printer_->connected(); })) << cycle;
        ASSERT_EQ(CountOpenDescriptors(), descriptors) << cycle;
    }
    ASSERT_TRUE(printer_->waitForBytes(kCycles / 50));
    EXPECT_EQ(Hex(printer_->received()), Hex(TextBytes(std::string(kCycles / 50, 'x'))));
}

INSTANTIATE_TEST_SUITE_P(Families, NetworkLink, testing::Values(IpFamily::V4, IpFamily::V6),
                         FamilyName);

// A printer that sends bytes nobody asked for (an automatic status) does not cost the bytes
// still on their way to it at the close: closing with unread input would reset the connection
// and drop them. The printer takes nothing until after the close and holds little, so most of
// what was sent is still queued on the SDK's side then.
TEST(NetworkLinkClose, InputSentUnaskedCostsNoOutput) {
    TcpStandInPrinter printer(IpFamily::V4, 16384);
    printer.greet(Bytes(3000, 0x12));
    ASSERT_EQ(SetDevname(ORVEL_LINK_DEVFILE, printer.uri().c_str(), 0), 0);
    printer.stopReading();
    ASSERT_EQ(SetInit(), 0);
    ASSERT_TRUE(WaitUntil([] { // the greeting is there to be read off
        pollfd state{LinkPortNow(), POLLIN, 0};
        return poll(&state, 1, 0) == 1;
    }));
    m_WriteStallMs = 3000;
    const Bytes data = Pattern(300000);
    ASSERT_EQ(Send(data), 0);
    SetClose();
    printer.resumeReading();
    ASSERT_TRUE(printer.waitForBytes(data.size()));
    EXPECT_TRUE(printer.received() == data);
}

// Mid-write faults: the printer hanging up partway through a large send fails it at once
// (well before the stall bound), the printer that stops reading fails it once the stall bound
// passes; neither raises SIGPIPE, and the API mutex is free after.
struct WriteFault {
    const char* name;
    bool hangUp; // else the printer stops reading
};

void PrintTo(const WriteFault& fault, std::ostream* out) {
    *out << fault.name;
}

class NetworkWriteFault : public testing::TestWithParam<WriteFault> {};

TEST_P(NetworkWriteFault, FailsTheCommandWithinItsBoundWithoutSigpipe) {
    const WriteFault fault = GetParam();
    constexpr size_t kTaken = 100000;
    constexpr int kStallMs = 500;
    const ChildOutcome outcome = RunInChild(
        [fault] {
            signal(SIGPIPE, SIG_DFL);
            m_Timeout = 100;
            if (!fault.hangUp) m_WriteStallMs = kStallMs;
            // A small receive buffer: a printer that stops reading holds little.
            TcpStandInPrinter printer(IpFamily::V4, 65536);
            if (SetDevname(ORVEL_LINK_DEVFILE, printer.uri().c_str(), 0) != 0 || SetInit() != 0)
                return 2;
            if (fault.hangUp)
                printer.hangUpAfter(kTaken);
            else
                printer.stopReading();
            const Bytes large = Pattern(32 << 20); // far more than the socket buffers hold
            const auto start = Clock::now();
            EXPECT_EQ(Send(large), 1);
            const double seconds = SecondsSince(start);
            if (fault.hangUp) {
                EXPECT_LT(seconds, 5.0); // the reset ends it, not the 30 s stall bound
                EXPECT_TRUE(printer.received() == Bytes(large.begin(), large.begin() + kTaken));
            } else {
                EXPECT_GE(seconds, kStallMs / 1000.0);
                EXPECT_LT(seconds, kStallMs / 1000.0 + 3.0);
                EXPECT_LT(printer.received().size(), large.size());
            }
            EXPECT_TRUE(ApiMutexFree());
            // The next command fails too: at once after the hang-up, after the stall bound
            // on the printer that still takes nothing.
            EXPECT_EQ(Send(large), 1);
            char request[] = {DLE, EOT, 1};
            char reply[1];
            EXPECT_LE(GetTransmit(request, sizeof request, reply, 1), 0);
            SetClose();
            return ChildVerdict();
        },
        20000);
    ExpectChildPassed(outcome);
}

INSTANTIATE_TEST_SUITE_P(Faults, NetworkWriteFault,
                         testing::Values(WriteFault{"HangsUpMidWrite", true},
                                         WriteFault{"StopsReading", false}),
                         [](const testing::TestParamInfo<WriteFault>& info) {
                             return std::string(info.param.name);
                         });

// A listener whose queue of connections waiting to be accepted is full: connecting to it
// never finishes. listen(0) queues one connection; those after it stay pending.
class FullBacklogListener {
  public:
    FullBacklogListener() {
        listener_ = BindLoopback(IpFamily::V4, 0);
        if (listener_ < 0 || listen(listener_, 0) != 0) return;
        port_ = PortOf(listener_);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < 8 && !full_; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            fillers_.push_back(fd);
            connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            pollfd done{fd, POLLOUT, 0};
            full_ = poll(&done, 1, 200) == 0; // still pending: the queue is full
        }
    }
    ~FullBacklogListener() {
        for (int fd : fillers_)
            close(fd);
        close(listener_);
    }
    bool full() const { return full_; }
    int port() const { return port_; }

  private:
    int listener_ = -1;
    int port_ = 0;
    bool full_ = false;
    std::vector<int> fillers_;
};

// Each printer that cannot be reached: SetInit returns 1 within its bound, with nothing open.
TEST(NetworkLinkOpen, UnreachablePrintersFailWithinTheirBound) {
    const RefusingPort refusing;
    const FullBacklogListener neverAccepts;
    ASSERT_TRUE(neverAccepts.full()) << "the listen queue did not fill";
    struct Case {
        const char* what;
        std::string uri;
        int connectTimeoutMs; // 0: the default
        double atLeast, below;
    };
    const std::string loopback = "socket://127.0.0.1:";
    const Case cases[] = {
        {"refused", loopback + std::to_string(refusing.port()), 0, 0, 1.0},
        {"name that does not resolve", "socket://printer.invalid:9100", 0, 0, 5.0},
        {"listener that never accepts, lowered bound",
         loopback + std::to_string(neverAccepts.port()), 400, 0.4, 2.0},
        {"listener that never accepts, the stated 5 s",
         loopback + std::to_string(neverAccepts.port()), 0, 5.0, 7.0},
    };
    for (const Case& c : cases) {
        const ChildOutcome outcome = RunInChild(
            [&c] {
                if (c.connectTimeoutMs > 0) m_ConnectTimeoutMs = c.connectTimeoutMs;
                EXPECT_EQ(SetDevname(ORVEL_LINK_DEVFILE, c.uri.c_str(), 0), 0);
                const int descriptors = CountOpenDescriptors();
                const auto start = Clock::now();
                EXPECT_EQ(SetInit(), 1);
                const double seconds = SecondsSince(start);
                EXPECT_GE(seconds, c.atLeast);
                EXPECT_LT(seconds, c.below);
                EXPECT_EQ(m_DevPort, -1);
                EXPECT_EQ(CountOpenDescriptors(), descriptors);
                EXPECT_EQ(PrintString("x", 0), 1);
                return ChildVerdict();
            },
            15000);
        ExpectChildPassed(outcome, c.what);
    }
}

// Names the link refuses before anything is looked up or opened.
TEST(NetworkLinkOpen, MalformedNamesAreRefusedWithNothingOpened) {
    const char* names[] = {
        "socket://",                       // no host
        "socket://:9100",                  // no host before the port
        "socket://printer:0",              // port 0
        "socket://printer:65536",          // above 65535
        "socket://printer:99999999999999", // far above, no overflow
        "socket://printer:",               // empty port
        "socket://printer:91a0",           // non-digit in the port
        "socket://printer:-1",             // sign
        "socket://printer:+9100",          // sign
        "socket://printer:9100x",          // trailing garbage
        "socket://printer:9100 ",          // trailing space
        "socket://printer 2",              // space in the host
        "socket://user@printer",           // user part
        "socket://printer:9100/queue",     // a path
        "socket://printer//",              // more than one slash
        "socket://[::1",                   // unterminated bracket
        "socket://[::1:9100",              // unterminated bracket with a port
        "socket://[]:9100",                // empty brackets
        "socket://[::1]x",                 // garbage after the bracket
        "socket://[::1]:",                 // empty port after the bracket
        "socket://[printer]:9100",         // a name in brackets
        "socket://[127.0.0.1]:9100",       // an IPv4 address in brackets
        "socket://::1:9100",               // an IPv6 address without brackets
    };
    for (const char* name : names) {
        ASSERT_EQ(SetDevname(ORVEL_LINK_DEVFILE, name, 0), 0) << name;
        const int descriptors = CountOpenDescriptors();
        EXPECT_EQ(SetInit(), 1) << name;
        EXPECT_EQ(m_DevPort, -1) << name;
        EXPECT_EQ(CountOpenDescriptors(), descriptors) << name;
    }
}

TEST(NetworkLinkOpen, WellFormedNamesGiveHostAndPort) {
    struct Case {
        const char* name;
        const char* host;
        bool bracketed;
        int port;
    };
    const Case cases[] = {
        {"socket://printer", "printer", false, 9100},                // the default port
        {"socket://192.168.1.50:9100", "192.168.1.50", false, 9100}, // the README's example
        {"socket://[fe80::1]:515", "fe80::1", true, 515},
        {"socket://[::1]", "::1", true, 9100},
        {"socket://shop-printer_2.local:9101/", "shop-printer_2.local", false, 9101}, // CUPS "/"
        {"socket://p:1", "p", false, 1},
        {"socket://p:065535", "p", false, 65535},
    };
    for (const Case& c : cases) {
        NetworkTarget target;
        ASSERT_TRUE(ParseNetworkLinkName(c.name, &target)) << c.name;
        EXPECT_EQ(target.host, c.host) << c.name;
        EXPECT_EQ(target.bracketed, c.bracketed) << c.name;
        EXPECT_EQ(target.port, c.port) << c.name;
    }
    // Only the exact prefix makes a network link; other kind-2 names stay device paths.
    EXPECT_FALSE(IsNetworkLinkName("SOCKET://printer"));
    EXPECT_FALSE(IsNetworkLinkName("/dev/usb/lp0"));
    EXPECT_FALSE(IsNetworkLinkName(nullptr));
}

// A host name is looked up; a trailing "/" is taken as CUPS writes it; the socket is above the
// standard streams and not inherited by programs the application starts.
TEST(NetworkLinkOpen, NameWithSlashConnectsAboveTheStandardStreamsAndCloseOnExec) {
    TcpStandInPrinter printer;
    const std::string uri = "socket://localhost:" + std::to_string(printer.port()) + "/";
    ASSERT_EQ(SetDevname(ORVEL_LINK_DEVFILE, uri.c_str(), 0), 0);
    close(0); // descriptor 0 is free: the link must not take it
    ASSERT_EQ(SetInit(), 0);
    EXPECT_GT(m_DevPort, 2);
    EXPECT_NE(fcntl(m_DevPort, F_GETFD) & FD_CLOEXEC, 0);
    int noDelay = 0, keepAlive = 0;
    socklen_t length = sizeof(int);
    getsockopt(m_DevPort, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length);
    getsockopt(m_DevPort, SOL_SOCKET, SO_KEEPALIVE, &keepAlive, &length);
    EXPECT_NE(noDelay, 0);
    EXPECT_NE(keepAlive, 0);
    ASSERT_EQ(PrintString("by name", 0), 0);
    ASSERT_TRUE(printer.waitForBytes(8));
    EXPECT_EQ(Hex(printer.received()), Hex(TextBytes("by name\n")));
    SetClose();
}

// On a host whose only interface is loopback, ::1 and 127.0.0.1 written out, and localhost,
// still connect (the address-configuration filter of the lookup would hide ::1). In a network
// namespace of its own, when this machine lets an unprivileged process make one.
TEST(NetworkLinkOpen, LoopbackOnlyHostReachesBothLoopbackAddresses) {
    constexpr int kNoNamespace = 77;
    const ChildOutcome outcome = RunInChild(
        [] {
            if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return kNoNamespace;
            const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            ifreq loopback{};
            strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
            if (ioctl(control, SIOCGIFFLAGS, &loopback) != 0) return kNoNamespace;
            loopback.ifr_flags |= IFF_UP;
            if (ioctl(control, SIOCSIFFLAGS, &loopback) != 0) return kNoNamespace;
            close(control);
            if (!TcpStandInPrinter::LoopbackAvailable(IpFamily::V6)) return kNoNamespace;
            TcpStandInPrinter v4(IpFamily::V4), v6(IpFamily::V6);
            const std::string names[] = {v4.uri(), v6.uri(),
                                         "socket://localhost:" + std::to_string(v4.port())};
            for (const std::string& name : names) {
                EXPECT_EQ(SetDevname(ORVEL_LINK_DEVFILE, name.c_str(), 0), 0);
                EXPECT_EQ(SetInit(), 0) << name;
                EXPECT_EQ(PrintString("x", 1), 0) << name;
            }
            SetClose();
            EXPECT_TRUE(v4.waitForBytes(2));
            EXPECT_TRUE(v6.waitForBytes(1));
            return ChildVerdict();
        },
        10000);
    if (outcome.finished && outcome.exitCode == kNoNamespace)
        GTEST_SKIP() << "no network namespace of its own for an unprivileged process here";
    ExpectChildPassed(outcome);
}

// Config.ini with DevType=2 and a socket:// DevName opens the network link: the probe program
// next to it opens the link and sends "ok".
TEST(NetworkLinkOpen, ConfigIniOpensTheNetworkLink) {
    TcpStandInPrinter printer;
    TempDir program, work;
    const std::string probe = program.file("config_probe");
    WriteFileBytes(probe, ReadFileBytes(ORVEL_TEST_BIN_DIR "/config_probe"));
    chmod(probe.c_str(), 0755);
    WriteFileText(program.file("Config.ini"),
                  "[DevConfig]\nDevType=2\nDevName=" + printer.uri() + "\n");
    const std::string output = work.file("output.txt");
    const ChildOutcome outcome = RunInChild(
        [&] {
            const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (out < 0 || dup2(out, STDOUT_FILENO) < 0 || chdir(work.path().c_str()) != 0)
                return 126;
            char* const argv[] = {const_cast<char*>(probe.c_str()), const_cast<char*>("init"),
                                  nullptr};
            execv(probe.c_str(), argv);
            return 127;
        },
        10000);
    ExpectChildPassed(outcome);
    const Bytes text = ReadFileBytes(output);
    EXPECT_EQ(std::string(text.begin(), text.end()),
              "SetInit=0 DevType=2 PID=8211 Baudrate=115200 Timeout=3000 DevName=[" +
                  printer.uri() + "]\n");
    ASSERT_TRUE(printer.waitForBytes(2));
    EXPECT_EQ(Hex(printer.received()), Hex(TextBytes("ok")));
}

} // namespace
