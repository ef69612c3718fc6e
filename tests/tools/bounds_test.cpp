// The virtual printer's bounds, whatever arrives: random bytes, the largest valid commands,
// endless feeds and many receipts each run in a child process under a time limit (and, without
// AddressSanitizer, an address-space limit) and must stay under the stated peak memory, with
// every receipt cut at its length bound; the program's --capture and --listen hold the same.
#include "child_process.h"
#include "http_server.h"
#include "printed_dots.h"
#include "program_run.h"
#include "receipt_files.h"
#include "receipt_gallery.h"
#include "tcp_server.h"
#include "test_files.h"
#include "wait_until.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The stated bound on the printer's peak memory; the child's address space is capped well above
// it so that a case that runs away fails at once instead of taking the machine.
constexpr long kPeakRssKb = 256 * 1024;
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryMeasured = false; // shadow memory and quarantine: not the printer's own
constexpr int kCaseLimitMs = 240000;
#else
constexpr bool kMemoryMeasured = true;
constexpr int kCaseLimitMs = 60000;
#endif
constexpr rlim_t kAddressSpaceBytes = rlim_t(2) << 30;
constexpr size_t kPieceBytes = 65536; // fed as the program reads its input

void LimitAddressSpace() {
    if (!kMemoryMeasured) return;
    const rlimit limit = {kAddressSpaceBytes, kAddressSpaceBytes};
    setrlimit(RLIMIT_AS, &limit);
}

// The child's peak memory within the stated bound.
void ExpectWithinMemory(const ChildOutcome& outcome, const std::string& what) {
    if (kMemoryMeasured) {
        EXPECT_LT(outcome.peakRssKb, kPeakRssKb) << what << ": " << outcome.Describe();
    }
}

Bytes RandomBytes(size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    Bytes bytes(count);
    for (uint8_t& byte : bytes)
        byte = uint8_t(generator());
    return bytes;
}

void Append(Bytes* stream, const Bytes& part, int times = 1) {
    for (int i = 0; i < times; ++i)
        stream->insert(stream->end(), part.begin(), part.end());
}

// GS v 0 m with 256 bytes (2048 dots) a row and 65535 rows: 16 MB of data, every other pair of
// dots printed.
Bytes LargestRaster(uint8_t mode) {
    Bytes stream = {GS, 'v', '0', mode, 0x00, 0x01, 0xFF, 0xFF};
    stream.resize(stream.size() + size_t(256) * 65535, 0xCC);
    return stream;
}

// GS 8 L storing a 2048 x 65535 raster at double width and height, then GS ( L printing it.
Bytes LargestGraphicsPrintedTwice() {
    const size_t count = 10 + size_t(256) * 65535;
    Bytes stream = {GS,
                    '8',
                    'L',
                    uint8_t(count),
                    uint8_t(count >> 8),
                    uint8_t(count >> 16),
                    0,
                    48,
                    112,
                    48,
                    2,
                    2,
                    49,
                    0x00,
                    0x08,
                    0xFF,
                    0xFF};
    stream.resize(stream.size() + size_t(256) * 65535, 0xCC);
    Append(&stream, {GS, '(', 'L', 2, 0, 48, 50}, 2);
    return stream;
}

// A 576 x 65535 page opened (in the given direction), written far past its end, then printed.
Bytes OverfilledPage(uint8_t direction, const Bytes& writing) {
    Bytes stream = {0x11, 0x21, 0x11, 0x23, 0x02, 0x40, 0xFF, 0xFF, 0x11, 0x25, direction};
    Append(&stream, writing);
    Append(&stream, {0x11, 0x0C});
    return stream;
}

// Characters at 8 x 8 size, 255 dots apart and turned: each 192 dots wide and 2136 tall.
const Bytes kHugeTurnedCharacters = {GS, '!', 0x77, ESC, ' ', 255, ESC, 'V', 1};

using Receipts = std::vector<int>; // their heights

struct Outcome {
    std::vector<int> heights; // of the receipts handed out
    size_t cuts = 0;          // events listing a receipt cut at a bound
    bool wide = true;         // every receipt as wide as the paper
};

Outcome Print(const Bytes& stream) {
    Outcome outcome;
    VirtualPrinter printer;
    printer.KeepReceipts(false);
    printer.OnReceipt([&](const DotSurface& receipt, int) {
        outcome.heights.push_back(receipt.height());
        outcome.wide = outcome.wide && receipt.width() == kPaperDots;
    });
    for (size_t at = 0; at < stream.size(); at += kPieceBytes)
        printer.Feed(stream.data() + at, std::min(kPieceBytes, stream.size() - at));
    printer.Finish();
    for (const PrinterEvent& event : printer.events())
        if (event.what.rfind("cut: ", 0) == 0) ++outcome.cuts;
    return outcome;
}

std::string Heights(const std::vector<int>& heights) {
    std::string text;
    for (size_t i = 0; i < heights.size() && i < 8; ++i)
        text += std::to_string(heights[i]) + " ";
    return text + "(" + std::to_string(heights.size()) + " receipts)";
}

TEST(VirtualPrinterBounds, LargeCommandsAndLongStreamsStayWithinMemoryAndAreCutIntoReceipts) {
    struct Row {
        const char* what;
        std::function<Bytes()> stream;           // built in the child, which alone holds it
        std::optional<std::vector<int>> heights; // none: only checked to be within the bound
        std::optional<size_t> cuts;
    } rows[] = {
        {"GS v 0 2048 x 65535, 16 MB of data", [] { return LargestRaster(0); }, Receipts{65535}, 0},
        // Double size: 131070 rows, cut at the bound and continued.
        {"GS v 0 2048 x 65535 at double size", [] { return LargestRaster(3); },
         Receipts{65536, 65534}, 1},
        {"GS 8 L 2048 x 65535 at double size printed twice", LargestGraphicsPrintedTwice,
         Receipts{65536, 65536, 65536, 65532}, 3},
        // 512 x 16376 dots, 1 MB: four prints at double size are 131008 rows.
        {"FS q image of 1 MB printed four times at double size",
         [] {
             Bytes stream = {FS, 'q', 1, 64, 0, 0xFF, 0x07};
             stream.resize(stream.size() + size_t(8) * 64 * 2047, 0xF0);
             Append(&stream, {FS, 'p', 1, 3}, 4);
             return stream;
         },
         Receipts{65536, 65472}, 1},
        {"page 576 x 65535 written past its end",
         [] {
             Bytes lines;
             Append(&lines, Concat({Bytes(5000, 'X'), {LF}}), 100);
             return OverfilledPage(3, lines);
         },
         Receipts{65535}, 0},
        {"page turned, a line of huge turned characters",
         [] {
             return OverfilledPage(1, Concat({kHugeTurnedCharacters, Bytes(400, 'X')}));
         },
         Receipts{65535}, 0},
        // 255 lines of 255 dots fed in rotation mode: the strip is printed, blank, at once.
        {"rotation mode fed 65025 dots",
         [] {
             return Concat({{0x13, 'D', ESC, '3', 255}, SolidCell(), {ESC, 'd', 255, 0x0B}});
         },
         Receipts{12}, 0},
        {"a line of 8 cm characters and 65025 dots fed, 300 times",
         [] {
             Bytes stream = Concat({{ESC, '3', 255}, kHugeTurnedCharacters});
             Append(&stream, {'X', 'X', ESC, 'd', 255}, 300);
             return stream;
         },
         std::nullopt, std::nullopt},
        // Nothing printed on 6.5 G dots of paper: no receipt, and no time spent on blank rows.
        {"blank paper fed without end",
         [] {
             Bytes stream = {ESC, '3', 255};
             Append(&stream, {ESC, 'd', 255}, 100000);
             return stream;
         },
         Receipts{}, 0},
        {"20000 receipts",
         [] {
             Bytes stream;
             Append(&stream, Concat({SolidCell(), {ESC, 'i'}}), 20000);
             return stream;
         },
         Receipts(20000, 24), 0},
        {"4 MiB of random bytes", [] { return RandomBytes(size_t(4) << 20, 20240601); },
         std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        const ChildOutcome outcome = RunInChild(
            [&] {
                LimitAddressSpace();
                const Outcome printed = Print(row.stream());
                bool ok = printed.wide;
                for (int height : printed.heights)
                    ok = ok && height >= 1 && height <= kLongestReceiptDots;
                if (row.heights) ok = ok && printed.heights == *row.heights;
                if (row.cuts) ok = ok && printed.cuts == *row.cuts;
                if (!ok)
                    std::fprintf(stderr, "%s: heights %s, %zu cuts listed\n", row.what,
                                 Heights(printed.heights).c_str(), printed.cuts);
                return ok ? 0 : 1;
            },
            kCaseLimitMs);
        EXPECT_TRUE(outcome.finished && outcome.exitCode == 0)
            << row.what << ": " << outcome.Describe();
        ExpectWithinMemory(outcome, row.what);
    }
}

// The program states its bounds with the figures the printer holds to.
TEST(VirtualPrinterProgramBounds, HelpStatesTheBounds) {
    const ProgramRun run = RunProgram(
        {std::string(ORVEL_TEST_BIN_DIR) + "/orvel-virtual-printer", "--help"}, {}, "", 10000);
    ASSERT_TRUE(run.finished && run.exitCode == 0) << run.Describe();
    const std::string help(run.output.begin(), run.output.end());
    for (const std::string& figure :
         {std::to_string(kPeakRssKb / 1024) + " MB", std::to_string(kLongestReceiptDots) + " dots",
          std::to_string(kLargestCommandBytes >> 20) + " MiB",
          std::to_string(kLongestReceiptText >> 20) + " MiB",
          "first " + std::to_string(kListedSequences),
          std::to_string(kShownBytes) + " bytes of each",
          std::to_string(kReceivePieceBytes >> 10) + " KiB of a connection",
          std::to_string(kListenBacklog) + " clients",
          "newest " + std::to_string(kGalleryReceipts) + " receipts",
          std::to_string(kGalleryPngBytes >> 20) + " MiB of their pictures",
          std::to_string(kGalleryTextBytes >> 10) + " KiB of each one's text",
          std::to_string(kGalleryListed) + " of its events",
          std::to_string(HttpLimits().connections) + " connections at once",
          std::to_string(kLargestRequestHead >> 10) + " KiB (431 beyond)",
          std::to_string(kLargestRequestBody >> 10) + " KiB (413 beyond)",
          "idle for " + std::to_string(HttpLimits().idleMs / 1000) + " s",
          "newest " + std::to_string(kKeptReceiptFiles) + " receipts' files",
          std::to_string(kKeptFileBytes >> 30) + " GiB of them"})
        EXPECT_NE(help.find(figure), std::string::npos) << figure << " in\n" << help;
}

// --capture of random bytes: the program itself, pictures written, within the same bounds.
TEST(VirtualPrinterProgramBounds, CaptureOfRandomBytesStaysWithinMemory) {
    TempDir dir;
    WriteFileBytes(dir.file("random.bin"), RandomBytes(size_t(2) << 20, 7));
    const std::string program = std::string(ORVEL_TEST_BIN_DIR) + "/orvel-virtual-printer";
    const std::string listing = dir.file("listing");
    const std::string out = dir.file("r.png");
    const std::string capture = dir.file("random.bin");
    const ChildOutcome outcome = RunInChild(
        [&] {
            LimitAddressSpace();
            if (!std::freopen(listing.c_str(), "w", stdout)) return 126;
            execl(program.c_str(), program.c_str(), "--capture", capture.c_str(), "--out",
                  out.c_str(), static_cast<char*>(nullptr));
            return 127;
        },
        kCaseLimitMs);
    ASSERT_TRUE(outcome.finished && outcome.exitCode == 0) << outcome.Describe();
    ExpectWithinMemory(outcome, "--capture");
    const Bytes listed = ReadFileBytes(listing);
    const std::string text(listed.begin(), listed.end());
    int pictures = 0;
    for (size_t at = text.find(".png: "); at != std::string::npos;
         at = text.find(".png: ", at + 1)) {
        int width = 0, height = 0;
        ASSERT_EQ(std::sscanf(text.c_str() + at, ".png: %d x %d dots", &width, &height), 2);
        EXPECT_EQ(width, kPaperDots);
        EXPECT_LE(height, kLongestReceiptDots);
        ++pictures;
    }
    EXPECT_GT(pictures, 0);
    EXPECT_NE(text.find("cut: a receipt is at most 65536 dots long"), std::string::npos);
    EXPECT_NE(text.find("byte sequences not understood:"), std::string::npos);
}

// A client connection, not blocking; Connected() waits for the handshake within a bound.
class Connection {
  public:
    explicit Connection(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
            errno != EINPROGRESS)
            Close();
    }
    ~Connection() { Close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool Connected(Clock::time_point deadline) {
        int failure = 0;
        socklen_t length = sizeof failure;
        return WaitWritable(deadline) &&
               getsockopt(fd_, SOL_SOCKET, SO_ERROR, &failure, &length) == 0 && failure == 0;
    }
    // All of bytes by the deadline.
    bool Send(const Bytes& bytes, Clock::time_point deadline) {
        for (size_t at = 0; at < bytes.size();) {
            const ssize_t wrote = send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (wrote > 0)
                at += size_t(wrote);
            else if ((wrote < 0 && errno != EAGAIN && errno != EINTR) || !WaitWritable(deadline))
                return false;
        }
        return true;
    }
    void FinishSending() { shutdown(fd_, SHUT_WR); }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

  private:
    bool WaitWritable(Clock::time_point deadline) {
        pollfd watched = {fd_, POLLOUT, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        return fd_ >= 0 && poll(&watched, 1, int(std::max<long>(0, long(left.count())))) == 1;
    }

    int fd_ = -1;
};

// 200 clients connecting while another is served all complete their handshake and wait in the
// backlog (a short backlog would leave them unanswered until the first one goes), then each is
// served in turn.
TEST(VirtualPrinterTcpBounds, TwoHundredClientsAtOnceWaitForTheirTurn) {
    constexpr int kClients = 200;
    const ChildOutcome outcome = RunInChild(
        [] {
            VirtualPrinter printer;
            printer.KeepReceipts(false);
            TcpPrinterServer server(&printer);
            std::string error;
            if (!server.Start("127.0.0.1:0", &error)) return 1;
            auto served = std::make_unique<Connection>(server.port());
            const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
            if (!served->Connected(deadline) ||
                !WaitUntil([&] { return server.connectionsAccepted() == 1; }, 20000))
                return 2;
            std::vector<std::unique_ptr<Connection>> waiting;
            for (int i = 0; i < kClients; ++i)
                waiting.push_back(std::make_unique<Connection>(server.port()));
            const Bytes receipt = Concat({SolidCell(), {LF}});
            for (auto& client : waiting) {
                if (!client->Connected(deadline) || !client->Send(receipt, deadline)) return 3;
                client->FinishSending();
            }
            served.reset(); // the first goes; the waiting ones are served one after another
            if (!server.WaitForBytes(kClients * receipt.size(), 60000)) return 4;
            server.Stop();
            return server.connectionsAccepted() == kClients + 1 ? 0 : 5;
        },
        kCaseLimitMs);
    EXPECT_TRUE(outcome.finished && outcome.exitCode == 0) << outcome.Describe();
}

// Random bytes over several connections, one after another: one stream, the same bound.
TEST(VirtualPrinterTcpBounds, RandomBytesOverConnectionsStayWithinMemory) {
    const ChildOutcome outcome = RunInChild(
        [] {
            LimitAddressSpace();
            VirtualPrinter printer;
            printer.KeepReceipts(false);
            TcpPrinterServer server(&printer);
            std::string error;
            if (!server.Start("127.0.0.1:0", &error)) return 1;
            size_t sent = 0;
            for (unsigned connection = 0; connection < 4; ++connection) {
                const Bytes random = RandomBytes(size_t(512) << 10, 100 + connection);
                const Clock::time_point deadline = Clock::now() + std::chrono::seconds(120);
                Connection client(server.port());
                if (!client.Connected(deadline)) return 2;
                if (!client.Send(random, deadline)) return 3;
                sent += random.size();
                // Closed only once all is in: unread answers would make the close a reset.
                client.FinishSending();
                if (!server.WaitForBytes(sent, 120000)) return 4;
            }
            server.Stop();
            return 0;
        },
        kCaseLimitMs);
    EXPECT_TRUE(outcome.finished && outcome.exitCode == 0) << outcome.Describe();
    ExpectWithinMemory(outcome, "--listen");
}

} // namespace
