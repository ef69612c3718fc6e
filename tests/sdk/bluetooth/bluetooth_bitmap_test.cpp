// Pictures over the Bluetooth link, against the adapter stand-in: the "QBX-310" printer takes
// 10-row GS v 0 bands with a pause after each, every other printer one command, and no printer
// the non-volatile definition. The SDK's send calls resolve to the wrapper below (the binary
// exports it), which logs each one on the link and can fail a chosen one.
#include "bitmap_bands.h"
#include "bluetooth_adapter_stand_in.h"
#include "connection/link_state.h"
#include "orvelprintsdk.h"
#include "socket_peer_printer.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <sys/socket.h>

namespace {

using Clock = std::chrono::steady_clock;

struct LinkSend {
    size_t length;
    Clock::time_point start;
};

std::mutex logLock;
std::vector<LinkSend> linkSends;
int failLinkSend = 0; // the n-th send on the link (counted from 1) fails with EIO

std::vector<LinkSend> LinkSends() {
    std::lock_guard<std::mutex> lock(logLock);
    return linkSends;
}

std::vector<size_t> LinkSendLengths() {
    std::vector<size_t> lengths;
    for (const LinkSend& sent : LinkSends())
        lengths.push_back(sent.length);
    return lengths;
}

void ResetSendLog(int failing = 0) {
    std::lock_guard<std::mutex> lock(logLock);
    linkSends.clear();
    failLinkSend = failing;
}

} // namespace

extern "C" ssize_t send(int descriptor, const void* data, size_t length, int flags) {
    static auto real =
        reinterpret_cast<ssize_t (*)(int, const void*, size_t, int)>(dlsym(RTLD_NEXT, "send"));
    if (descriptor > 0 && descriptor == m_DevPort) {
        std::lock_guard<std::mutex> lock(logLock);
        linkSends.push_back({length, Clock::now()});
        if (static_cast<int>(linkSends.size()) == failLinkSend) {
            errno = EIO;
            return -1;
        }
    }
    return real(descriptor, data, length, flags);
}

namespace {

long long MillisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// The marker command sent after an operation: whatever arrived before it came from that.
const Bytes kMarker = {FS, 0x70, 0x07, 0x30};

// A link to the printer with this Bluetooth name, over a sequenced-packet pair so that every
// send call of the SDK arrives as one record.
class BluetoothLinkBitmaps : public testing::Test {
  protected:
    void TearDown() override {
        SetClose();
        printer_.reset();
    }

    void Connect(const std::string& name) {
        SetClose();
        printer_.reset();
        ScriptedDevice device;
        device.address = "00:1B:DC:0F:2E:41";
        device.name = name;
        device.linkType = SOCK_SEQPACKET;
        AdapterScript script;
        script.devices = {device};
        ScriptAdapter(script);
        SetDevname(ORVEL_LINK_BLUETOOTH, name.c_str(), 0);
        ASSERT_EQ(SetInit(), 0);
        printer_ = std::make_unique<SocketPeerPrinter>(TakePeerEnd());
        ResetSendLog();
    }

    // Sends the marker and returns what arrived before it, since the last call.
    Bytes receivedBeforeMarker() {
        ResetSendLog();
        PrintNvbmp(7, 0);
        Bytes all = printer_->received();
        auto endsWithMarker = [&] {
            return all.size() >= consumed_ + kMarker.size() &&
                   std::equal(kMarker.begin(), kMarker.end(), all.end() - kMarker.size());
        };
        while (!endsWithMarker() && printer_->waitForBytes(all.size() + 1))
            all = printer_->received();
        EXPECT_TRUE(endsWithMarker());
        if (!endsWithMarker()) return all;
        Bytes got(all.begin() + static_cast<long>(consumed_),
                  all.end() - static_cast<long>(kMarker.size()));
        consumed_ = all.size();
        return got;
    }

    std::string write(const std::string& name, const Bytes& content) {
        WriteFileBytes(dir_.file(name), content);
        return dir_.file(name);
    }

    std::unique_ptr<SocketPeerPrinter> printer_;
    size_t consumed_ = 0;
    TempDir dir_;
};

// 25 rows: bands of 10, 10 and 5 rows, each one send call, a 120 ms pause after each.
TEST_F(BluetoothLinkBitmaps, Qbx310TakesTenRowBandsWithAPauseAfterEach) {
    Connect("QBX-310");
    std::string path = write("rows.bmp", NumberedRowsBmp(25));
    EXPECT_EQ(PrintDiskbmpfile(path.c_str()), 0);
    const Clock::time_point end = Clock::now();
    EXPECT_EQ(LinkSendLengths(), (std::vector<size_t>{48, 48, 28}));
    std::vector<LinkSend> sends = LinkSends();
    ASSERT_EQ(sends.size(), 3u);
    EXPECT_GE(MillisecondsBetween(sends[0].start, sends[1].start), 120);
    EXPECT_GE(MillisecondsBetween(sends[1].start, sends[2].start), 120);
    EXPECT_GE(MillisecondsBetween(sends[2].start, end), 120); // the last band's pause too
    EXPECT_EQ(Hex(receivedBeforeMarker()), Hex(NumberedRowsBands({10, 10, 5})));
    EXPECT_EQ(printer_->recordSizes(), (std::vector<size_t>{48, 48, 28, kMarker.size()}));
}

// A failed band does not stop the sending: the later bands still go, each after its pause,
// and the result is that of the last band.
TEST_F(BluetoothLinkBitmaps, Qbx310GoesOnAfterAFailedBandAndReportsTheLastOne) {
    Connect("QBX-310");
    std::string path = write("rows.bmp", NumberedRowsBmp(25));
    struct Case {
        int failing;
        int result;
        Bytes received;
    };
    const Case cases[] = {
        {1, 0, Concat({NumberedRowsBand(10, 10), NumberedRowsBand(20, 5)})},
        {3, 1, Concat({NumberedRowsBand(0, 10), NumberedRowsBand(10, 10)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        ResetSendLog(c.failing);
        EXPECT_EQ(PrintDiskbmpfile(path.c_str()), c.result);
        std::vector<LinkSend> sends = LinkSends();
        ASSERT_EQ(sends.size(), 3u);
        EXPECT_GE(MillisecondsBetween(sends[0].start, sends[1].start), 120);
        EXPECT_EQ(Hex(receivedBeforeMarker()), Hex(c.received));
    }

    // A printer that has gone: every band is still tried, none raises SIGPIPE, result 1.
    signal(SIGPIPE, SIG_DFL);
    printer_->hangUp();
    ResetSendLog();
    EXPECT_EQ(PrintDiskbmpfile(path.c_str()), 1);
    EXPECT_EQ(LinkSendLengths(), (std::vector<size_t>{48, 48, 28}));
}

// Only the exact, whole name "QBX-310" gets bands; any other printer gets the whole picture
// as one command in one send call, whose result is the result.
TEST_F(BluetoothLinkBitmaps, EveryOtherPrinterTakesTheWholePictureInOneCommand) {
    for (const char* name : {"QBX-3100", "QBX-31", "qbx-310", "QBX-310 ", "Other-58"}) {
        SCOPED_TRACE(name);
        Connect(name);
        consumed_ = 0;
        std::string path = write("rows.bmp", NumberedRowsBmp(25));
        EXPECT_EQ(PrintDiskbmpfile(path.c_str()), 0);
        EXPECT_EQ(LinkSendLengths(), (std::vector<size_t>{8 + 25 * kNumberedRowBytes}));
        EXPECT_EQ(Hex(receivedBeforeMarker()), Hex(NumberedRowsBand(0, 25)));
    }
    ResetSendLog(1);
    EXPECT_EQ(PrintDiskbmpfile(dir_.file("rows.bmp").c_str()), 1);
    EXPECT_EQ(LinkSends().size(), 1u);
}

// PrintPictureFile streams its bands as PrintDiskbmpfile sends them: 10 rows for the "QBX-310",
// a pause after each and a failed band not ending the picture; another printer one band.
TEST_F(BluetoothLinkBitmaps, StreamedPicturesTakeTheSameBands) {
    Connect("QBX-310");
    std::string path = write("rows.bmp", NumberedRowsBmp(25));
    struct Case {
        int failing;
        int result;
        Bytes received;
    };
    const Case cases[] = {
        {0, 0, NumberedRowsBands({10, 10, 5})},
        {1, 0, Concat({NumberedRowsBand(10, 10), NumberedRowsBand(20, 5)})},
        {3, 1, Concat({NumberedRowsBand(0, 10), NumberedRowsBand(10, 10)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        ResetSendLog(c.failing);
        EXPECT_EQ(PrintPictureFile(path.c_str(), 0, 0), c.result);
        const Clock::time_point end = Clock::now();
        EXPECT_EQ(LinkSendLengths(), (std::vector<size_t>{48, 48, 28}));
        std::vector<LinkSend> sends = LinkSends();
        ASSERT_EQ(sends.size(), 3u);
        EXPECT_GE(MillisecondsBetween(sends[0].start, sends[1].start), 120);
        EXPECT_GE(MillisecondsBetween(sends[1].start, sends[2].start), 120);
        EXPECT_GE(MillisecondsBetween(sends[2].start, end), 120);
        EXPECT_EQ(Hex(receivedBeforeMarker()), Hex(c.received));
    }

    Connect("Other-58");
    consumed_ = 0;
    EXPECT_EQ(PrintPictureFile(path.c_str(), 0, 0), 0);
    EXPECT_EQ(LinkSendLengths(), (std::vector<size_t>{8 + 25 * kNumberedRowBytes}));
    EXPECT_EQ(Hex(receivedBeforeMarker()), Hex(NumberedRowsBand(0, 25)));
}

// No Bluetooth printer takes the non-volatile definition: result 1, nothing sent.
TEST_F(BluetoothLinkBitmaps, SetNvbmpRefusesBluetoothAndSendsNothing) {
    for (const char* name : {"QBX-310", "Other-58"}) {
        SCOPED_TRACE(name);
        Connect(name);
        consumed_ = 0;
        std::string path = write("nv.bmp", NumberedRowsBmp(16));
        EXPECT_EQ(SetNvbmp(1, path.c_str()), 1);
        EXPECT_TRUE(LinkSends().empty());
        EXPECT_EQ(Hex(receivedBeforeMarker()), "");
    }
}

} // namespace
