// The Bluetooth link against the adapter stand-in: the search by device name, the failure
// reports, and printing over the RFCOMM connection.
#include "bluetooth_adapter_stand_in.h"
#include "child_process.h"
#include "connection/link_state.h"
#include "escpos_bytes.h"
#include "orvelprintsdk.h"
#include "socket_peer_printer.h"
#include "test_files.h"

#include <bluetooth/bluetooth.h>
#include <bluetooth/hci.h>
#include <bluetooth/hci_lib.h>
#include <bluetooth/rfcomm.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <pthread.h>

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Expected on stdout from the inquiry onwards: a failed inquiry, no matching name, no socket and a
// refused connect all end in this text. Failures to find or open the adapter print only to stderr.
const std::string kNoConnect = " failed to connect the device!\n";
const std::string kZeroAddress = "00:00:00:00:00:00";
const std::string kPrinterAddress = "00:1B:DC:0F:2E:41";
const std::string kOtherAddress = "5C:F3:70:8A:11:02";

// Builds the line perror would write for this errno, so Report("hci_inquiry", EIO) is
// "hci_inquiry: " followed by the system's text for EIO and a newline.
std::string Report(const char* what, int error) {
    return std::string(what) + ": " + strerror(error) + "\n";
}

// Leaves the other fields at their defaults: the name is readable, a connect is accepted and the
// link is a stream socket.
ScriptedDevice Device(const std::string& address, const std::string& name) {
    ScriptedDevice device;
    device.address = address;
    device.name = name;
    return device;
}

ScriptedDevice Unreadable(const std::string& address) {
    ScriptedDevice device = Device(address, "");
    device.nameReadable = false;
    return device;
}

// The order of the list matters: the search asks for names in this order and stops at the first
// match. The error fields stay 0, so each adapter call succeeds unless the caller sets one.
AdapterScript WithDevices(std::vector<ScriptedDevice> devices) {
    AdapterScript script;
    script.devices = std::move(devices);
    return script;
}

struct InitOutcome {
    int result;
    std::string out;
    std::string err;
};

// Scripting the adapter first clears its log, so AdapterCalls() afterwards describes this SetInit
// alone. Both captures are ended before returning, because gtest allows one capture per stream at
// a time.
InitOutcome InitBluetooth(const AdapterScript& script, const char* name) {
    ScriptAdapter(script);
    SetDevname(ORVEL_LINK_BLUETOOTH, name, 0);
    CaptureStdout();
    CaptureStderr();
    int result = SetInit();
    std::string out = GetCapturedStdout();
    return {result, out, GetCapturedStderr()};
}

std::unique_ptr<SocketPeerPrinter> ConnectPrinter(const AdapterScript& script) {
    InitOutcome outcome = InitBluetooth(script, "QBX-200");
    if (outcome.result != 0) return nullptr;
    return std::make_unique<SocketPeerPrinter>(TakePeerEnd());
}

// The headset comes first so that the search has to pass over a device. The printer is therefore
// devices[1], an index the failure table relies on.
AdapterScript OnePrinter(int linkType = SOCK_STREAM) {
    ScriptedDevice printer = Device(kPrinterAddress, "QBX-200");
    printer.linkType = linkType;
    return WithDevices({Device(kOtherAddress, "Headset"), printer});
}

// m_DevPort afterwards: 0 nothing opened, > 0 a connected socket, -1 a socket that did not
// connect (closed again) or none at all.
enum class Port { Zero, Socket, NoSocket };

// Each row runs one whole cycle: SetInit, a print, then SetClose. Results, both output streams,
// m_DevPort and the number of open descriptors are checked along the way.
TEST(BluetoothLinkFailures, EachSituationReportsAndLeavesThePortAsDocumented) {
    struct Row {
        const char* situation;
        AdapterScript script;
        int result;
        std::string out;
        std::string err;
        Port port;
    };
    auto refusing = [](int error) {
        AdapterScript script = OnePrinter();
        script.devices[1].connectError = error;
        return script;
    };
    // Needs no devices, since the route lookup fails before an inquiry could list them. It shares
    // the "opening socket" prefix with the adapter that cannot be opened; only the errno text
    // differs.
    AdapterScript noAdapter;
    noAdapter.routeError = ENODEV;
    AdapterScript closedAdapter = OnePrinter();
    closedAdapter.openError = EACCES;
    AdapterScript inquiryFails = OnePrinter();
    inquiryFails.inquiryError = EIO;
    AdapterScript noSocket = OnePrinter();
    noSocket.socketError = EMFILE;
    const Row rows[] = {
        {"no adapter", noAdapter, 1, "", Report("opening socket", ENODEV), Port::Zero},
        {"adapter cannot be opened", closedAdapter, 1, "", Report("opening socket", EACCES),
         Port::Zero},
        {"inquiry fails", inquiryFails, 1, kNoConnect, Report("hci_inquiry", EIO), Port::NoSocket},
        {"no device with the name", WithDevices({Device(kOtherAddress, "Headset")}), 1, kNoConnect,
         "", Port::NoSocket},
        {"connect refused", refusing(ECONNREFUSED), 1, kNoConnect, "", Port::NoSocket},
        {"connect timed out", refusing(ETIMEDOUT), 1, kNoConnect, "", Port::NoSocket},
        {"no socket", noSocket, 1, kNoConnect, "", Port::NoSocket},
        {"connected", OnePrinter(), 0, "", "", Port::Socket},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.situation);
        // The baseline for both leak checks, taken while no link from an earlier row is open.
        int before = CountOpenDescriptors();
        InitOutcome outcome = InitBluetooth(row.script, "QBX-200");
        EXPECT_EQ(outcome.result, row.result);
        EXPECT_EQ(outcome.out, row.out);
        EXPECT_EQ(outcome.err, row.err);
        switch (row.port) {
        case Port::Zero:
            EXPECT_EQ(m_DevPort, 0);
            // The two zero counts show that SetInit gave up at the adapter, before searching or
            // creating an RFCOMM socket.
            EXPECT_EQ(AdapterCalls().inquiryCalls, 0);
            EXPECT_EQ(AdapterCalls().socketCalls, 0);
            break;
        case Port::Socket:
            EXPECT_GT(m_DevPort, 0);
            break;
        case Port::NoSocket:
            EXPECT_EQ(m_DevPort, -1);
            break;
        }
        // A failed SetInit leaves nothing open, before SetClose already.
        if (row.result != 0) {
            // Checked for failing rows only, because a connected row still holds both ends of its
            // link here.
            EXPECT_EQ(CountOpenDescriptors(), before) << "the HCI socket or the link leaked";
        }
        // Only a connected link carries a print.
        EXPECT_EQ(PrintString("x", 1), row.result);
        // Failing rows have no far end, so TakePeerEnd gives -1 and no printer is made. On the
        // connected row the one byte waited for is the "x", sent without a line feed.
        std::unique_ptr<SocketPeerPrinter> printer;
        int peer = TakePeerEnd();
        if (peer >= 0) printer = std::make_unique<SocketPeerPrinter>(peer);
        if (printer) {
            EXPECT_TRUE(printer->waitForBytes(1));
        }
        // The printer holds the far end of the link, so it must go before the final descriptor
        // count or that end would look like a leak.
        printer.reset();
        SetClose();
        if (row.port != Port::NoSocket) {
            EXPECT_EQ(m_DevPort, 0);
        }
        EXPECT_EQ(CountOpenDescriptors(), before) << "the HCI socket or the link leaked";
    }
}

TEST(BluetoothLinkFailures, RealLibraryOnAMachineWithoutAdapter) {
    AdapterScript real;
    real.realLibrary = true;
    ScriptAdapter(real);
    errno = 0;
    if (hci_get_route(nullptr) >= 0) GTEST_SKIP() << "this machine has a Bluetooth adapter";
    // Saved at once, because later calls may overwrite errno. The expected report is built from
    // it, since the value depends on the kernel.
    int error = errno; // EAFNOSUPPORT where the kernel has no Bluetooth at all
    InitOutcome outcome = InitBluetooth(real, "QBX-200");
    EXPECT_EQ(outcome.result, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, Report("opening socket", error));
    EXPECT_EQ(m_DevPort, 0);
    EXPECT_EQ(PrintString("x", 0), 1);
}

// Pins the arguments of each Bluetooth call. The inquiry length counts units of 1.28 s, so 8
// searches for up to 10.24 s; a null LAP selects the general inquiry code, and the cache flush
// keeps out devices remembered from earlier inquiries.
TEST(BluetoothLinkSearch, InquiresOnTheFirstAdapterAndConnectsChannelOne) {
    ASSERT_EQ(InitBluetooth(OnePrinter(), "QBX-200").result, 0);
    const AdapterLog& log = AdapterCalls();
    EXPECT_EQ(log.routeCalls, 1);
    EXPECT_TRUE(log.routeAddressNull);
    EXPECT_EQ(log.openedAdapter, kStandInAdapter);
    EXPECT_EQ(log.inquiryAdapter, kStandInAdapter);
    EXPECT_EQ(log.inquiryLength, 8);
    EXPECT_EQ(log.inquiryMostResponses, 255);
    EXPECT_TRUE(log.inquiryLapNull);
    EXPECT_EQ(log.inquiryFlags, IREQ_CACHE_FLUSH);
    EXPECT_EQ(log.nameRequests, (std::vector<std::string>{kOtherAddress, kPrinterAddress}));
    EXPECT_TRUE(log.namesOnHciSocket);
    EXPECT_EQ(log.nameLength, 248);
    EXPECT_EQ(log.nameTimeout, 0);
    EXPECT_EQ(log.socketType, SOCK_STREAM);
    EXPECT_EQ(log.socketProtocol, BTPROTO_RFCOMM);
    EXPECT_EQ(log.connectAddress, kPrinterAddress);
    EXPECT_EQ(log.connectChannel, 1);
}

TEST(BluetoothLinkSearch, TakesTheFirstDeviceWhoseWholeNameIsEqual) {
    const std::string longName(300, 'A'); // longer than the 248-byte name buffer
    // 300 characters cut to what fits in 248 bytes with the terminating zero: 247. A wanted name
    // of exactly that length therefore matches the longer device name.
    const std::string longNameAsRead = longName.substr(0, 247);
    struct Row {
        const char* why;
        std::vector<ScriptedDevice> devices;
        const char* wanted;
        std::string connectAddress; // the zero address when nothing matched
        // 0 for an unset or empty wanted name: no device is asked at all, so a device with an
        // empty name cannot match it.
        size_t namesAsked;          // the search stops at the match
    };
    const Row rows[] = {
        {"equal name", {Device(kPrinterAddress, "QBX-200")}, "QBX-200", kPrinterAddress, 1},
        {"other case", {Device(kPrinterAddress, "QBX-200")}, "qbx-200", kZeroAddress, 1},
        {"device name longer", {Device(kPrinterAddress, "QBX-200 ")}, "QBX-200", kZeroAddress, 1},
        {"wanted name longer", {Device(kPrinterAddress, "QBX-200")}, "QBX-200 ", kZeroAddress, 1},
        {"unreadable reads as [unknown]",
         {Unreadable(kPrinterAddress)},
         "[unknown]",
         kPrinterAddress,
         1},
        {"unreadable does not end the search",
         {Unreadable(kOtherAddress), Device(kPrinterAddress, "QBX-200")},
         "QBX-200",
         kPrinterAddress,
         2},
        {"first of two equal names",
         {Device(kOtherAddress, "QBX-200"), Device(kPrinterAddress, "QBX-200")},
         "QBX-200",
         kOtherAddress,
         1},
        {"unset name, empty device name", {Device(kPrinterAddress, "")}, nullptr, kZeroAddress, 0},
        {"empty name, empty device name", {Device(kPrinterAddress, "")}, "", kZeroAddress, 0},
        {"name filling the buffer ends at 247 bytes",
         {Device(kPrinterAddress, longName)},
         longNameAsRead.c_str(),
         kPrinterAddress,
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        InitOutcome outcome = InitBluetooth(WithDevices(row.devices), row.wanted);
        // A row without a match connects to the zero address, which no scripted device has, so
        // SetInit must fail.
        EXPECT_EQ(outcome.result, row.connectAddress == kZeroAddress ? 1 : 0);
        EXPECT_EQ(AdapterCalls().connectAddress, row.connectAddress);
        EXPECT_EQ(AdapterCalls().nameRequests.size(), row.namesAsked);
        // Closes only the SDK's end. The far end was never taken, so the next ScriptAdapter call
        // closes it.
        SetClose();
    }
}

TEST(BluetoothLinkTransfer, PrintsAndAnswersOverTheConnection) {
    auto printer = ConnectPrinter(OnePrinter());
    ASSERT_TRUE(printer);
    const Bytes status = {DLE, EOT, 1};
    printer->answer(status, {0x16});

    EXPECT_EQ(PrintString("Hello", 0), 0);
    EXPECT_EQ(PrintString("No feed", 1), 0);
    char reset[] = {ESC, '@'};
    EXPECT_EQ(PrintTransmit(reset, sizeof reset), 0);
    // A second argument of 0 adds a line feed and 1 does not, so the stream is 5 + 1 + 7 + 2 = 15
    // bytes.
    const Bytes printed = Concat({TextBytes("Hello"), {LF}, TextBytes("No feed"), {ESC, '@'}});
    ASSERT_TRUE(printer->waitForBytes(printed.size()));
    EXPECT_EQ(Hex(printer->received()), Hex(printed));

    char request[] = {DLE, EOT, 1};
    char reply[4] = {};
    EXPECT_EQ(GetTransmit(request, sizeof request, reply, 1), 1);
    EXPECT_EQ(static_cast<uint8_t>(reply[0]), 0x16);

    // An unanswered request gives up after its tries instead of waiting for the socket.
    m_Timeout = 10;
    // No answer is scripted for this request, so nothing ever arrives to be read.
    char unanswered[] = {DLE, EOT, 2};
    EXPECT_LE(GetTransmit(unanswered, sizeof unanswered, reply, 1), 0);
}

// The whole state in one exchange, a byte left unread from an earlier reply discarded first.
TEST(BluetoothLinkTransfer, ReadsThePrinterStateInOneExchange) {
    auto printer = ConnectPrinter(OnePrinter());
    ASSERT_TRUE(printer);
    const Bytes earlier = {GS, 'I', 1};
    // Two bytes are answered but the request below reads one, which leaves 0x1E waiting on the
    // link. If it were not discarded, the state would read 1E 16 12 12 instead of 16 12 12 1E.
    printer->answer(earlier, {0x16, 0x1E});
    // The key is all four status requests in a row, 12 bytes, so the replies come only if the SDK
    // sends them together.
    printer->answer({DLE, EOT, 1, DLE, EOT, 2, DLE, EOT, 3, DLE, EOT, 4}, {0x16, 0x12, 0x12, 0x1E});
    char request[] = {GS, 'I', 1};
    char first = 0;
    ASSERT_EQ(GetTransmit(request, sizeof request, &first, 1), 1);
    OrvelPrinterState state;
    EXPECT_EQ(GetPrinterState(&state), 0);
    EXPECT_EQ(Hex(Bytes(state.reply, state.reply + 4)), "16 12 12 1E");
    EXPECT_EQ(state.paperNearEnd, 1);
    SetClose();
}

TEST(BluetoothLinkTransfer, WritesAtMost8192BytesPerCall) {
    struct Row {
        int length;
        std::vector<size_t> calls;
    };
    // 20000 splits into 8192 + 8192 + 3616, and 8193 leaves a second call of a single byte.
    const Row rows[] = {
        {1, {1}},
        {8192, {8192}},
        {8193, {8192, 1}},
        {20000, {8192, 8192, 3616}},
    };
    // A sequenced-packet link keeps each write call of the SDK as one record.
    auto printer = ConnectPrinter(OnePrinter(SOCK_SEQPACKET));
    ASSERT_TRUE(printer);
    char nothing[1] = {};
    // The empty send adds nothing to expectedCalls, so an empty record on the link would fail the
    // comparison at the end.
    EXPECT_EQ(PrintTransmit(nothing, 0), 0); // no write call
    size_t total = 0;
    std::vector<size_t> expectedCalls;
    Bytes expected;
    for (const Row& row : rows) {
        Bytes data(static_cast<size_t>(row.length));
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(i * 7 + row.length);
        EXPECT_EQ(PrintTransmit(reinterpret_cast<char*>(data.data()), row.length), 0);
        total += data.size();
        expected.insert(expected.end(), data.begin(), data.end());
        expectedCalls.insert(expectedCalls.end(), row.calls.begin(), row.calls.end());
        // The total is cumulative: 1, 8193, 16386 and 36386 bytes after the four rows.
        ASSERT_TRUE(printer->waitForBytes(total));
    }
    EXPECT_EQ(printer->recordSizes(), expectedCalls);
    EXPECT_TRUE(printer->received() == expected);
}

TEST(BluetoothLinkTransfer, PrinterGoneFailsWritesWithoutSigpipe) {
    signal(SIGPIPE, SIG_DFL); // a write that raises it ends this test's process
    auto printer = ConnectPrinter(OnePrinter());
    ASSERT_TRUE(printer);
    ASSERT_EQ(PrintString("before", 1), 0);
    // All 6 bytes must be in before the hang-up; the last check then shows that nothing later
    // reached the printer.
    ASSERT_TRUE(printer->waitForBytes(6));
    printer->hangUp();

    EXPECT_EQ(PrintString("after", 0), 1);
    std::vector<char> large(20000, 'x');
    EXPECT_EQ(PrintTransmit(large.data(), static_cast<int>(large.size())), 1);
    m_Timeout = 10;
    char request[] = {DLE, EOT, 1};
    char reply[1];
    EXPECT_LE(GetTransmit(request, sizeof request, reply, 1), 0);
    EXPECT_EQ(Hex(printer->received()), Hex(TextBytes("before")));
}

// A printer that hangs up or stops reading in the middle of a large send: the send fails (the
// stalled one once 300 ms pass without progress) instead of hanging, without SIGPIPE, and the
// API mutex is free afterwards. In a child process, so a send that hangs fails the case.
struct MidSendFault {
    // Also used as the suffix of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    bool hangUp; // else the printer stops reading
};

// gtest finds this by its name and argument type and prints the fault's name instead of the raw
// bytes of the struct.
void PrintTo(const MidSendFault& fault, std::ostream* out) {
    *out << fault.name;
}

class BluetoothMidSend : public testing::TestWithParam<MidSendFault> {};

TEST_P(BluetoothMidSend, FailsTheSendAndFreesTheMutex) {
    const MidSendFault fault = GetParam();
    const ChildOutcome outcome = RunInChild(
        [fault] {
            signal(SIGPIPE, SIG_DFL); // a send that raises it ends the child
            // Set inside the child, so the stall limit of the parent's other tests is untouched.
            m_WriteStallMs = 300;
            auto printer = ConnectPrinter(OnePrinter());
            if (!printer) {
                // ASSERT macros return without a value and cannot be used in a lambda that returns
                // int, hence the explicit failure and return.
                ADD_FAILURE() << "the printer did not connect";
                return 1;
            }
            if (fault.hangUp)
                printer->hangUpAfter(10000);
            else
                printer->stopReading();
            // 4194304 bytes, or 512 write calls of 8192. The hang-up after 10000 bytes falls in
            // the second of them, 1808 bytes in.
            std::vector<char> large(4 << 20, 'x'); // far more than the socket buffers hold
            EXPECT_EQ(PrintTransmit(large.data(), static_cast<int>(large.size())), 1);
            EXPECT_LT(printer->received().size(), large.size());
            if (fault.hangUp) {
                EXPECT_EQ(printer->received().size(), 10000u);
            }
            // trylock returns at once where a plain lock would block on a mutex left held. On
            // success it has taken the mutex, so it must be released again.
            if (pthread_mutex_trylock(&mutex_lock) == 0)
                pthread_mutex_unlock(&mutex_lock);
            else
                ADD_FAILURE() << "the API mutex is still held";
            SetClose();
            // Failures recorded in the child are unknown to the parent's gtest, so the exit code
            // carries them across.
            return testing::Test::HasFailure() ? 1 : 0;
        },
        10000);
    // The three parts tell apart a send that hung, a child ended by a signal such as SIGPIPE, and
    // a failed check inside it.
    EXPECT_TRUE(outcome.finished && outcome.signal == 0 && outcome.exitCode == 0)
        << outcome.Describe();
}

INSTANTIATE_TEST_SUITE_P(Faults, BluetoothMidSend,
                         testing::Values(MidSendFault{"HangsUp", true},
                                         MidSendFault{"StopsReading", false}),
                         [](const testing::TestParamInfo<MidSendFault>& info) {
                             // Names the cases HangsUp and StopsReading; without it gtest would
                             // number them 0 and 1.
                             return std::string(info.param.name);
                         });

} // namespace
