// The byte transport: write chunking per link, interrupted writes, reply polling, and the
// three raw wrappers. Write calls on the SDK's descriptor are counted by a stand-in for the
// C library's write in this executable, which the SDK's calls resolve to.
#include "connection/link_state.h"
#include "orvelprintsdk.h"
#include "stand_in_printer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// Drives the raw transport calls against a pseudo-terminal printer and checks both the bytes that
// arrive and the write calls that carried them. The replacement for write logs sizes for the SDK's
// descriptor and can inject interruptions; the log and the interruption counter are shared under
// this mutex. Tests use Open to choose a link kind and bit rate, then send, wait for the bytes and
// take the log. Open empties the log at its end, so that writes made while connecting are not
// counted.
std::mutex watchMutex;
std::vector<size_t> watchedWrites; // the size of every write call on the watched descriptor
// Counts down under watchMutex. Interrupted calls return before the log is reached, so they leave
// no entry there.
int interruptNext = 0;             // so many write calls fail with EINTR first

} // namespace

// Goes to the kernel through syscall, since calling write by name from here would call this
// function again.
extern "C" ssize_t write(int fd, const void* data, size_t size) {
    // Standard streams and descriptors other than the SDK's pass straight through, without the
    // lock or the log.
    if (fd <= 2 || fd != m_DevPort) return syscall(SYS_write, fd, data, size);
    std::lock_guard<std::mutex> lock(watchMutex);
    if (interruptNext > 0) {
        --interruptNext;
        // Looks to the caller like a signal that struck before any byte was moved: -1 with EINTR,
        // and the printer receives nothing.
        errno = EINTR;
        return -1;
    }
    const ssize_t written = syscall(SYS_write, fd, data, size);
    // Kept aside because push_back may allocate and change errno, which the caller reads after a
    // result of -1.
    const int error = errno;
    // A call the full link refused is waited out and repeated: it carried nothing.
    if (written >= 0 || error != EAGAIN) watchedWrites.push_back(size);
    errno = error;
    return written;
}

namespace {

// Swapping hands over the log and leaves it empty in one step under the lock, so the next check
// counts from zero.
std::vector<size_t> TakeWatchedWrites() {
    std::lock_guard<std::mutex> lock(watchMutex);
    std::vector<size_t> sizes;
    sizes.swap(watchedWrites);
    return sizes;
}

Bytes Pattern(size_t count) {
    Bytes bytes(count);
    // Steps of 7 modulo 256 visit all 256 values before repeating, so a lost, doubled or swapped
    // byte changes the comparison. Byte 37 is 259 - 256 = 3.
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    return bytes;
}

class Transport : public ::testing::Test {
  protected:
    // A failed ASSERT here returns from Open alone; the calling test goes on.
    void Open(int kind, int baudrate = 0) {
        ASSERT_EQ(SetDevname(kind, printer.path().c_str(), baudrate), 0);
        testing::internal::CaptureStdout(); // the serial line's success line
        ASSERT_EQ(SetInit(), 0);
        testing::internal::GetCapturedStdout();
        TakeWatchedWrites();
    }
    int Send(const Bytes& bytes) {
        return PrintTransmit(reinterpret_cast<char*>(const_cast<uint8_t*>(bytes.data())),
                             static_cast<int>(bytes.size()));
    }
    StandInPrinter printer;
};

TEST_F(Transport, ChunkSizeFollowsLinkKindAndBitRate) {
    struct Case {
        int kind;
        int baudrate;
        size_t chunk; // bytes per write call; 0 = the whole buffer at once
    };
    // One byte per call applies to kind 1 from 115200 upwards; 115199 sits just below that limit,
    // and kind 2 ignores the rate. For 1000 bytes the log must hold either 1000 entries of 1 or a
    // single entry of 1000.
    const Case cases[] = {
        {1, 115200, 1}, {1, 230400, 1}, {1, 115199, 0}, {1, 9600, 0}, {2, 115200, 0}, {2, 9600, 0},
    };
    const Bytes data = Pattern(1000);
    for (const Case& c : cases) {
        Open(c.kind, c.baudrate);
        printer.clear();
        ASSERT_EQ(Send(data), 0);
        ASSERT_TRUE(printer.waitForBytes(data.size()));
        EXPECT_EQ(printer.received(), data);
        const std::vector<size_t> sizes = TakeWatchedWrites();
        if (c.chunk == 0)
            EXPECT_EQ(sizes, std::vector<size_t>{data.size()}) << c.kind << " " << c.baudrate;
        else
            EXPECT_EQ(sizes, std::vector<size_t>(data.size(), c.chunk))
                << c.kind << " " << c.baudrate;
    }
}

TEST_F(Transport, InterruptedWritesResumeWithTheSameBytes) {
    for (int baudrate : {115200, 9600}) {
        // Both rates are tried because they take different paths: byte by byte, and the whole
        // buffer at once.
        Open(1, baudrate);
        printer.clear();
        {
            // The inner block releases the lock before Send, whose write calls take the same
            // non-recursive mutex and would otherwise deadlock. The count is set after Open so
            // that connecting does not use up the interruptions.
            std::lock_guard<std::mutex> lock(watchMutex);
            interruptNext = 3;
        }
        const Bytes data = Pattern(40);
        EXPECT_EQ(Send(data), 0);
        ASSERT_TRUE(printer.waitForBytes(data.size()));
        EXPECT_EQ(printer.received(), data) << baudrate;
    }
}

TEST_F(Transport, EmptyWriteOnAnOpenLinkSucceeds) {
    char nothing[1] = {};
    for (int kind : {1, 2}) {
        Open(kind, 115200);
        EXPECT_EQ(PrintTransmit(nothing, 0), 0);
        // Kind 2 passes the empty buffer on as one write of size 0, while the byte-by-byte path of
        // kind 1 has nothing to loop over.
        EXPECT_EQ(TakeWatchedWrites().size(), kind == 2 ? 1u : 0u);
        EXPECT_EQ(PrintTransmit(nullptr, 0), 1) << "null data fails whatever its size";
        EXPECT_TRUE(TakeWatchedWrites().empty());
    }
}

TEST_F(Transport, PrintStringAddsALineFeedUnlessFlagIsOne) {
    struct Case {
        const char* text;
        int flag;
        Bytes sent;
    };
    // A flag of exactly 1 leaves the line feed out; 0, 2 and -1 add it, even to an empty text.
    const Case cases[] = {
        {"AB", 0, {'A', 'B', LF}},  {"AB", 1, {'A', 'B'}}, {"AB", 2, {'A', 'B', LF}},
        {"AB", -1, {'A', 'B', LF}}, {"", 0, {LF}},         {"\x1b\x40\xff", 1, {ESC, 0x40, 0xFF}},
    };
    Open(2);
    for (const Case& c : cases) {
        printer.clear();
        EXPECT_EQ(PrintString(c.text, c.flag), 0);
        if (!c.sent.empty()) {
            ASSERT_TRUE(printer.waitForBytes(c.sent.size()));
        }
        EXPECT_EQ(printer.received(), c.sent) << c.text << " " << c.flag;
    }
}

TEST_F(Transport, ClosedLinkAndNullPointersFail) {
    char request[] = {DLE, EOT, 1};
    char reply[8];
    // The fixture does not open the link by itself, so these first three calls meet a closed one.
    // GetTransmit reports failure as -1, because its other results are byte counts.
    EXPECT_EQ(PrintTransmit(request, 3), 1);
    EXPECT_EQ(PrintString("x", 0), 1);
    EXPECT_EQ(GetTransmit(request, 3, reply, 8), -1);
    Open(2);
    EXPECT_EQ(PrintString(nullptr, 0), 1);
    EXPECT_EQ(PrintTransmit(nullptr, 5), 1);
    EXPECT_EQ(PrintTransmit(request, -1), 1);
    EXPECT_EQ(GetTransmit(request, 3, nullptr, 8), -1);
    EXPECT_EQ(GetTransmit(nullptr, 3, reply, 8), -1);
    EXPECT_EQ(GetTransmit(request, 3, reply, 0), -1);
    EXPECT_TRUE(TakeWatchedWrites().empty()); // refused before anything was sent
}

TEST_F(Transport, WriteToAVanishedPrinterFails) {
    for (int kind : {1, 2}) {
        StandInPrinter gone;
        ASSERT_EQ(SetDevname(kind, gone.path().c_str(), 115200), 0);
        testing::internal::CaptureStdout();
        ASSERT_EQ(SetInit(), 0);
        testing::internal::GetCapturedStdout();
        // Done after SetInit, so connecting succeeds and the failure belongs to the write.
        gone.vanish();
        EXPECT_EQ(PrintString("lost", 1), 1) << kind;
    }
}

TEST_F(Transport, PrinterVanishingInTheMiddleOfAWriteFailsIt) {
    // More than the pseudo-terminal buffers, so the write is still going when it vanishes.
    for (int baudrate : {115200, 9600}) {
        StandInPrinter vanishing;
        ASSERT_EQ(SetDevname(1, vanishing.path().c_str(), baudrate), 0);
        testing::internal::CaptureStdout();
        ASSERT_EQ(SetInit(), 0);
        testing::internal::GetCapturedStdout();
        vanishing.vanishAfter(10);
        EXPECT_EQ(Send(Pattern(200000)), 1) << baudrate;
        // A pattern byte depends on its index alone, so Pattern(10) equals the first ten bytes of
        // the long buffer.
        EXPECT_EQ(vanishing.received(), Pattern(10));
    }
}

TEST_F(Transport, RequestGetsItsReplyOnBothStreamKinds) {
    printer.answer({DLE, EOT, 1}, {0x16});
    printer.answer({GS, 0x49, 0x43}, TextBytes("MODEL-80"));
    for (int kind : {1, 2}) {
        Open(kind, 115200);
        char status[] = {DLE, EOT, 1};
        char reply[32] = {};
        EXPECT_EQ(GetTransmit(status, 3, reply, 1), 1) << kind;
        EXPECT_EQ(reply[0], 0x16);
        char model[] = {GS, 0x49, 0x43};
        // The result is the reply's length, 8, not the 32 bytes of room offered.
        EXPECT_EQ(GetTransmit(model, 3, reply, 32), 8) << kind;
        EXPECT_EQ(std::string(reply, 8), "MODEL-80");
    }
}

TEST_F(Transport, LateReplyWithinTheTriesIsTaken) {
    m_Timeout = 200; // 20 ms between tries
    // With 20 ms between tries, a reply held back 60 ms misses the first tries but falls well
    // inside the ten.
    printer.answer({DLE, EOT, 2}, {0x12}, 60);
    Open(1, 115200);
    char request[] = {DLE, EOT, 2};
    char reply[1] = {};
    EXPECT_EQ(GetTransmit(request, 3, reply, 1), 1);
    EXPECT_EQ(reply[0], 0x12);
}

TEST_F(Transport, SilentPrinterGivesUpAndLeavesThePortBlocking) {
    m_Timeout = 100; // 10 ms between tries
    for (int kind : {1, 2}) {
        Open(kind, 115200);
        char request[] = {DLE, EOT, 1};
        // A non-zero start value, so that the check below proves the buffer was cleared.
        char reply[16] = {0x55};
        const auto start = std::chrono::steady_clock::now();
        const int got = GetTransmit(request, 3, reply, 16);
        EXPECT_LE(got, 0) << kind;
        EXPECT_EQ(reply[0], 0) << kind; // cleared before the tries
        // Nine pauses between the ten tries, plus 20 ms for a reply longer than 8 bytes.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(9 * 10 + 20));
        // A port left non-blocking could refuse later writes whenever its buffer is full.
        EXPECT_FALSE(fcntl(m_DevPort, F_GETFL) & O_NONBLOCK) << kind;
        EXPECT_EQ(PrintString("still works", 1), 0);
    }
}

TEST_F(Transport, StaleInputIsDiscardedBeforeASerialRequest) {
    Open(1, 115200);
    printer.answer({DLE, EOT, 4}, {0x12});
    // A reply that arrives unasked sits in the input queue until the next request.
    printer.answerOnce({'s', 't', 'a', 'l', 'e'}, {0x7E});
    ASSERT_EQ(PrintString("stale", 1), 0);
    ASSERT_TRUE(printer.waitForBytes(5));
    // Gives the unasked byte time to reach the input queue. Without the wait it could arrive after
    // the queue is emptied and be taken for the reply.
    usleep(50 * 1000);
    char request[] = {DLE, EOT, 4};
    char reply[4] = {};
    // Had the old byte been kept, the result would be 2 or the first byte 0x7E.
    EXPECT_EQ(GetTransmit(request, 3, reply, 4), 1);
    EXPECT_EQ(reply[0], 0x12);
}

} // namespace
