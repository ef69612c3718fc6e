// The virtual printer on TCP: connections served one after another as one stream, answers on
// the connection that asked, clients that stop reading, stay silent, reset or send garbage, the
// command-line program's --listen, and the SDK printing to it over its socket:// link. Loopback
// only; every wait is bounded, and the cases that could hang run in a child process.
#include "child_process.h"
#include "image_fixtures.h"
#include "orvelprintsdk.h"
#include "printed_dots.h"
#include "program_output.h"
#include "repeat_text.h"
#include "tcp_server.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

#if __has_include("connection/network_link.h")
#define ORVEL_HAVE_NETWORK_LINK 1
#include "connection/link_state.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWaitMs = 5000; // for what must happen; never reached when all is well

#if defined(__SANITIZE_ADDRESS__)
constexpr int kChildLimitMs = 60000;
#else
constexpr int kChildLimitMs = 20000;
#endif

int MillisecondsLeft(Clock::time_point end) {
    return int(std::max<long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count()));
}

// One client connection; every call waits at most its bound.
class Client {
  public:
    // receiveBuffer, when given, is set before connecting so that it bounds the TCP window.
    explicit Client(const std::string& address, int receiveBuffer = 0) {
        std::string host;
        int port = 0;
        std::string error;
        if (!ParseListenAddress(address, &host, &port, &error)) return;
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return;
        fd_ = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd_ >= 0 && receiveBuffer > 0)
            setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        const bool started = fd_ >= 0 && (connect(fd_, found->ai_addr, found->ai_addrlen) == 0 ||
                                          errno == EINPROGRESS);
        freeaddrinfo(found);
        pollfd watched = {fd_, POLLOUT, 0};
        int failure = 0;
        socklen_t length = sizeof failure;
        if (!started || poll(&watched, 1, kWaitMs) != 1 ||
            getsockopt(fd_, SOL_SOCKET, SO_ERROR, &failure, &length) != 0 || failure != 0)
            Close();
    }
    ~Client() { Close(); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return fd_ >= 0; }
    // The whole buffer within the bound.
    bool Send(const Bytes& bytes, int timeoutMs = kWaitMs) {
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        size_t sent = 0;
        while (fd_ >= 0 && sent < bytes.size()) {
            const ssize_t wrote =
                send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (wrote > 0) {
                sent += size_t(wrote);
                continue;
            }
            if (wrote < 0 && errno != EAGAIN && errno != EINTR) return false;
            pollfd watched = {fd_, POLLOUT, 0};
            if (poll(&watched, 1, MillisecondsLeft(end)) != 1) return false;
        }
        return fd_ >= 0;
    }
    // What arrives until count bytes are in, the peer closes, or timeoutMs passes.
    Bytes Read(size_t count, int timeoutMs = kWaitMs) {
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        Bytes got;
        while (fd_ >= 0 && got.size() < count) {
            pollfd watched = {fd_, POLLIN, 0};
            if (poll(&watched, 1, MillisecondsLeft(end)) != 1) break;
            uint8_t buffer[256];
            const ssize_t n = recv(fd_, buffer, std::min(sizeof buffer, count - got.size()), 0);
            if (n <= 0) break;
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }
    Bytes Ask(const Bytes& request, size_t replySize = 1) {
        return Send(request) ? Read(replySize) : Bytes{};
    }
    void FinishSending() { shutdown(fd_, SHUT_WR); }
    // Closes with a reset instead of an orderly close.
    void Reset() {
        const linger abort = {1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        Close();
    }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

// The stream is interpreted up to here once the asking connection has its answer.
const Bytes kAskStatus = {DLE, EOT, 1};
const Bytes kReady = {0x16};

TEST(ListenAddress, HostDefaultsToLoopbackAndIPv6GoesInBrackets) {
    struct Row {
        const char* text;
        const char* host; // nullptr: refused
        int port;
    } rows[] = {
        {"9100", "127.0.0.1", 9100},
        {"0", "127.0.0.1", 0},
        {"0.0.0.0:9100", "0.0.0.0", 9100},
        {"localhost:65535", "localhost", 65535},
        {"[::1]:9100", "::1", 9100},
        {"[::]:0", "::", 0},
        {"", nullptr, 0},
        {"65536", nullptr, 0},
        {"-1", nullptr, 0},
        {"91a0", nullptr, 0},
        {"009100", nullptr, 0}, // six digits
        {":9100", nullptr, 0},
        {"host:", nullptr, 0},
        {"::1:9100", nullptr, 0},
        {"[::1]", nullptr, 0},
        {"[::1]9100", nullptr, 0},
        {"[::1:9100", nullptr, 0},
        {"[]:9100", nullptr, 0},
    };
    for (const Row& row : rows) {
        std::string host, error;
        int port = -1;
        const bool parsed = ParseListenAddress(row.text, &host, &port, &error);
        EXPECT_EQ(parsed, row.host != nullptr) << "'" << row.text << "' " << error;
        if (parsed && row.host) {
            EXPECT_EQ(host, row.host) << row.text;
            EXPECT_EQ(port, row.port) << row.text;
        }
        if (!parsed) {
            EXPECT_NE(error.find(row.text), std::string::npos) << error;
        }
    }
}

class TcpServer : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server_.Start("127.0.0.1:0", &error)) << error;
    }
    std::vector<DotSurface> Finish() {
        server_.Stop();
        printer_.Finish();
        return printer_.receipts();
    }

    VirtualPrinter printer_;
    TcpPrinterServer server_{&printer_};
};

TEST_F(TcpServer, ConnectionsOneAfterAnotherContinueOneStream) {
    {
        // A cut receipt, then a line and half a command left when the connection closes.
        Client first(server_.address());
        ASSERT_TRUE(first.Send(Concat({SolidCell(), {LF, ESC, 'i'}, SolidCell(), {LF, ESC}})));
    }
    Client second(server_.address());
    ASSERT_TRUE(second.Send(Concat({{'a', 2}, SolidCell(), {LF, ESC, 'i'}})));
    EXPECT_EQ(second.Ask(kAskStatus), kReady);
    const std::vector<DotSurface> receipts = Finish();
    ASSERT_EQ(receipts.size(), 2u);
    EXPECT_EQ(PrintedBox(receipts[0]), (DotBox{0, 0, 12, 24}));
    EXPECT_EQ(PrintedBoxInRows(receipts[1], 0, 24), (DotBox{0, 0, 12, 24}))
        << "the first connection's line stays on the paper";
    EXPECT_EQ(PrintedBoxInRows(receipts[1], 24, 60), (DotBox{564, 30, 576, 54}))
        << "ESC a 2, its ESC sent on the first connection, right-aligns the next line";
    EXPECT_TRUE(printer_.unknown().empty()) << DescribeUnknown(printer_.unknown().at(0));
    EXPECT_EQ(server_.connectionsAccepted(), 2u);
}

TEST_F(TcpServer, OneClientAtATimeEachAnsweredOnItsOwnConnection) {
    Client first(server_.address());
    Client second(server_.address()); // accepted by the kernel, waiting in the backlog
    ASSERT_TRUE(first.connected() && second.connected());
    ASSERT_TRUE(second.Send(kAskStatus));
    EXPECT_EQ(first.Ask({DLE, EOT, 2}), Bytes{0x12});
    EXPECT_EQ(first.Ask({GS, 'I', 0x43}, 5), TextBytes("VP-80"));
    EXPECT_EQ(first.Read(1, 100), Bytes{}) << "the waiting client's answer came to the first";
    EXPECT_EQ(second.Read(1, 100), Bytes{}) << "the second client was served while the first was";
    first.Close();
    EXPECT_EQ(second.Read(1), kReady);
    EXPECT_EQ(server_.connectionsAccepted(), 2u);
}

// Asked to stop while clients have sent and closed (one being served, one in the backlog): the
// printer still gets every byte the clients got rid of, as a program stopped right after its
// last client closed must print that client's last bytes.
TEST(TcpServerStopping, EveryByteDeliveredBeforeTheStopIsInterpreted) {
    VirtualPrinter printer;
    TcpPrinterServer server(&printer);
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> first{true};
    server.BeforeFeed([&](VirtualPrinter&) {
        if (!first.exchange(false)) return;
        entered.set_value();
        released.wait_for(std::chrono::milliseconds(kWaitMs));
    });
    std::string error;
    ASSERT_TRUE(server.Start("127.0.0.1:0", &error)) << error;
    Client served(server.address());
    ASSERT_TRUE(served.Send({'x'}));
    ASSERT_EQ(entered.get_future().wait_for(std::chrono::milliseconds(kWaitMs)),
              std::future_status::ready);
    // Held in the hook: the rest of this client, and all of the next, wait in the kernel.
    ASSERT_TRUE(served.Send(Bytes(5000, 'a')));
    served.Close();
    Client waiting(server.address());
    ASSERT_TRUE(waiting.Send(Bytes(3000, 'b')));
    waiting.Close();
    std::thread stopper([&server] { server.Stop(); });
    // Stop's request is written before it waits for the serving thread; should this pause be
    // too short, the bytes are simply served before the stop and the test still holds.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release.set_value();
    stopper.join();
    EXPECT_EQ(server.bytesReceived(), 1u + 5000u + 3000u);
    EXPECT_EQ(server.connectionsAccepted(), 2u);
}

TEST(TcpServerListening, ServesTheAddressAskedAndReportsItsPort) {
    const int probe = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 loopback6{};
    loopback6.sin6_family = AF_INET6;
    loopback6.sin6_addr = in6addr_loopback;
    const bool haveIPv6 =
        probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&loopback6), sizeof loopback6) == 0;
    if (probe >= 0) close(probe);
    struct Row {
        const char* listen;
        const char* shownPrefix;
        bool needsIPv6;
    } rows[] = {
        {"0", "127.0.0.1:", false},
        {"127.0.0.1:0", "127.0.0.1:", false},
        {"[::1]:0", "[::1]:", true},
    };
    for (const Row& row : rows) {
        if (row.needsIPv6 && !haveIPv6) continue;
        VirtualPrinter printer;
        TcpPrinterServer server(&printer);
        std::string error;
        ASSERT_TRUE(server.Start(row.listen, &error)) << row.listen << ": " << error;
        EXPECT_EQ(server.address(), row.shownPrefix + std::to_string(server.port())) << row.listen;
        EXPECT_GT(server.port(), 0) << row.listen;
        Client client(server.address());
        EXPECT_EQ(client.Ask({DLE, EOT, 4}), Bytes{0x12}) << row.listen;

        // The port is taken now: a second server on it says so.
        VirtualPrinter other;
        TcpPrinterServer clash(&other);
        EXPECT_FALSE(clash.Start(server.address(), &error)) << row.listen;
        EXPECT_NE(error.find(server.address()), std::string::npos) << error;
    }
    VirtualPrinter printer;
    TcpPrinterServer server(&printer);
    std::string error;
    EXPECT_FALSE(server.Start("no-such-host.invalid:0", &error));
    EXPECT_NE(error.find("no-such-host.invalid"), std::string::npos) << error;
}

// The server reads on although a client takes none of its many answers: they pile up to the
// bound and are dropped, the connection is closed once nothing moves, and the next client is
// served. Run in a child so that a server stuck writing fails the case instead of hanging.
TEST(TcpServerClients, AClientThatStopsReadingDoesNotHoldUpTheServer) {
    const ChildOutcome outcome = RunInChild(
        [] {
            VirtualPrinter printer;
            printer.conditions().identity[0x44] = std::string(32, 'S');
            TcpServerLimits limits;
            limits.idleMs = 300;
            TcpPrinterServer server(&printer, limits);
            std::string error;
            if (!server.Start("127.0.0.1:0", &error)) return 1;
            // 6 MB of requests ask for 64 MB of answers: even the answers that fit in the queue
            // are far more than the socket buffers hold.
            Bytes requests;
            for (int i = 0; i < 2000000; ++i)
                requests.insert(requests.end(), {GS, 'I', 0x44});
            Client deaf(server.address(), 4096);
            if (!deaf.Send(requests, 3 * kWaitMs)) return 2;
            if (!server.WaitForBytes(requests.size(), 3 * kWaitMs)) return 3;
            if (server.replyBytesDropped() == 0) return 4;
            Client next(server.address()); // served once the deaf one is closed as idle
            if (next.Ask(kAskStatus) != kReady) return 5;
            server.Stop();
            return 0;
        },
        kChildLimitMs);
    ASSERT_TRUE(outcome.finished) << outcome.Describe();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.Describe();
}

// After each client that misbehaves, the next one is served; the server holds no descriptor of
// its own once stopped, and stopping it ends a connection in progress.
TEST(TcpServerClients, SilentResettingAndGarbageClientsDoNotStopTheNext) {
    Bytes garbage;
    for (int i = 0; i < 8192; ++i) // control bytes and escapes of no command, 64 kB
        garbage.insert(garbage.end(), {0x01, 0x02, 0x07, 0x0E, 0x15, 0x1F, ESC, 0x99});
    struct Row {
        const char* client;
        std::function<int(TcpPrinterServer&)> misbehave; // 0 when it did what it should
        Bytes nextRequest;                               // what the next client sends
    } rows[] = {
        {"connects and sends nothing",
         [](TcpPrinterServer& server) {
             Client silent(server.address());
             Client next(server.address());
             return next.Ask(kAskStatus) == kReady ? 0 : 1; // after the idle time
         },
         kAskStatus},
        {"resets with a line and a request unfinished",
         [](TcpPrinterServer& server) {
             Client resetting(server.address());
             const Bytes unfinished = Concat({SolidCell(), {DLE, EOT}});
             if (!resetting.Send(unfinished)) return 1;
             if (!server.WaitForBytes(unfinished.size(), kWaitMs)) return 2;
             resetting.Reset();
             return 0;
         },
         {1}}, // completes the DLE EOT that the reset client left
        {"sends garbage",
         [&](TcpPrinterServer& server) {
             Client noisy(server.address());
             return noisy.Send(garbage) ? 0 : 1;
         },
         kAskStatus},
        {"asks, finishes sending and reads the answer afterwards",
         [](TcpPrinterServer& server) {
             Client asking(server.address());
             if (!asking.Send(kAskStatus)) return 1;
             asking.FinishSending();
             return asking.Read(2) == kReady ? 0 : 2;
         },
         kAskStatus},
    };
    for (const Row& row : rows) {
        const ChildOutcome outcome = RunInChild(
            [&] {
                const int before = CountOpenDescriptors();
                {
                    VirtualPrinter printer;
                    TcpServerLimits limits;
                    limits.idleMs = 300;
                    TcpPrinterServer server(&printer, limits);
                    std::string error;
                    if (!server.Start("127.0.0.1:0", &error)) return 10;
                    if (const int failed = row.misbehave(server)) return 10 + failed;
                    Client next(server.address());
                    if (next.Ask(row.nextRequest) != kReady) return 20;
                    const Clock::time_point stopping = Clock::now();
                    server.Stop(); // while next is connected and being served
                    if (Clock::now() - stopping > std::chrono::milliseconds(250)) return 21;
                    if (next.Read(1) != Bytes{}) return 22; // closed, nothing more
                }
                return CountOpenDescriptors() == before ? 0 : 23;
            },
            kChildLimitMs);
        ASSERT_TRUE(outcome.finished) << row.client << ": " << outcome.Describe();
        EXPECT_EQ(outcome.exitCode, 0) << row.client << ": " << outcome.Describe();
    }
}

// The command-line program: --listen prints where it listens, serves clients, and on SIGTERM
// writes the receipts and lists what it did not understand.
TEST(VirtualPrinterProgram, ListensOnTcpAndWritesTheReceipts) {
    const std::string program = std::string(ORVEL_TEST_BIN_DIR) + "/orvel-virtual-printer";
    TempDir dir;
    const ProgramOutput started = StartVirtualPrinter(
        {"--listen", "127.0.0.1:0", "--out", dir.file("r.png"), "--status", "paper-end"});
    ASSERT_GE(started.child, 0);
    const pid_t child = started.child;
    FILE* output = started.output;
    ASSERT_NE(output, nullptr);
    char line[512] = {};
    pollfd ready = {started.fd, POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, kWaitMs), 1);
    ASSERT_NE(fgets(line, sizeof line, output), nullptr);
    const std::string shown(line);
    const std::string prefix = "listening on 127.0.0.1:";
    ASSERT_EQ(shown.rfind(prefix, 0), 0u) << shown;
    ASSERT_EQ(shown.back(), '\n') << shown;
    const std::string address = shown.substr(13, shown.size() - 14);
    for (int receipt = 0; receipt < 2; ++receipt) {
        Client client(address);
        ASSERT_TRUE(client.Send(Concat({SolidCell(), {LF, ESC, 'i', ESC, 0x99}})));
        EXPECT_EQ(client.Ask({DLE, EOT, 4}), Bytes{0x72}) << receipt;
    }
    const ProgramStopped stopped = StopVirtualPrinter(started, 20, kWaitMs);
    const std::string& listing = stopped.listing;
    ASSERT_EQ(stopped.reaped, child);
    EXPECT_TRUE(WIFEXITED(stopped.status) && WEXITSTATUS(stopped.status) == 0) << listing;
    EXPECT_NE(listing.find("offset 10: 1B 99"), std::string::npos) << listing;
    EXPECT_NE(listing.find("offset 25: 1B 99"), std::string::npos) << listing;
    EXPECT_TRUE(FileExists(dir.file("r.png")));
    EXPECT_TRUE(FileExists(dir.file("r-2.png")));

    struct Refused {
        const char* arguments;
        int status;
    } refused[] = {
        {"--listen 70000", 2},
        {"--listen [::1", 2},
        {"--listen 0 --link printer", 2},
        {"--listen 0 --pty", 2},
        {"--pty --idle-timeout 5", 2},
        {"--listen 0 --idle-timeout 0", 2},
        {"--listen no-such-host.invalid:0", 1},
    };
    for (const Refused& row : refused) {
        const int result =
            std::system((program + " " + row.arguments + " >/dev/null 2>&1").c_str());
        EXPECT_TRUE(WIFEXITED(result) && WEXITSTATUS(result) == row.status) << row.arguments;
    }
}

#ifdef ORVEL_HAVE_NETWORK_LINK
// The SDK prints through its socket:// link: text, a picture and a cut on one connection, a
// second receipt on the next, and the status through GetStatus.
TEST_F(TcpServer, TheSdkPrintsOverItsNetworkLink) {
    // 8 x 2 dots, dark-first palette; stored bottom row first: the top row prints every dot but
    // the second, the bottom row every dot but the first.
    TempDir dir;
    WriteFileBytes(dir.file("two_rows.bmp"),
                   MakeBmp(8, 2, 1, kDarkFirstPalette, {0x80, 0, 0, 0, 0x40, 0, 0, 0}));
    const std::string name = "socket://" + server_.address();
    ASSERT_EQ(SetDevname(2, name.c_str(), 0), 0);
    ASSERT_EQ(SetInit(), 0);
    m_Timeout = 200; // the virtual printer answers within a millisecond
    EXPECT_EQ(PrintDiskbmpfile(dir.file("two_rows.bmp").c_str()), 0);
    EXPECT_EQ(PrintCutpaper(0), 0);
    const std::pair<const char*, int> codes[] = {
        {"ready", 0}, {"cover-open", 3}, {"paper-end", 7}, {"paper-near-end", 8}};
    for (const auto& [condition, code] : codes) {
        server_.WithPrinter([&](VirtualPrinter& printer) {
            ApplyCondition(&printer.conditions(), "ready");
            ApplyCondition(&printer.conditions(), condition);
        });
        EXPECT_EQ(GetStatus(), code) << condition;
    }
    SetClose();
    ASSERT_EQ(SetInit(), 0);
    EXPECT_EQ(PrintString("NEXT CONNECTION", 0), 0);
    EXPECT_EQ(GetStatus(), 8) << "answered on the new connection";
    SetClose();
    const std::vector<DotSurface> receipts = Finish();
    ASSERT_EQ(receipts.size(), 2u);
    EXPECT_EQ(PrintedDots(receipts[0]), TwoRowPictureDots());
    EXPECT_GT(PrintedBox(receipts[1]).right, 12 * 10) << "the text of the second connection";
    EXPECT_TRUE(printer_.unknown().empty()) << DescribeUnknown(printer_.unknown().at(0));
    EXPECT_EQ(server_.connectionsAccepted(), 2u);
}
#else
TEST(TcpServerSdk, TheSdkPrintsOverItsNetworkLink) {
    GTEST_SKIP() << "this tree's SDK has no socket:// link (connection/network_link.h) yet";
}
#endif

} // namespace
