// Choosing, opening and closing the link, and how commands fail on a link that is not open.
#include "connection/link_state.h"
#include "orvelprintsdk.h"
#include "stand_in_printer.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Drives the SDK through choosing a link, opening it, sending and closing, and checks the return
// codes together with the exported state variables that hold the chosen kind, name, bit rate,
// product number and port. SetDevname stores the choice, SetInit acts on it, and the commands then
// succeed or fail according to the port. That state is shared by the whole process, and several
// tests expect its starting values, such as kind 0 or product 0x2013, so they need a process in
// which no earlier test has changed it.
TEST(LinkChoice, SetDevnameStoresEachKind) {
    struct Case {
        int kind;
        const char* name;
        int value;
        int result;
        int baudrate;
        int pid;
        const char* storedName;
    };
    // The rows build on each other and must keep their order. The 9600 set by the first row is
    // still expected in the last, and 0x1234 from the fifth row and QBX-310 from the sixth survive
    // the refused kinds after them.
    const Case cases[] = {
        {1, "/dev/ttyS1", 9600, 0, 9600, 0x2013, "/dev/ttyS1"},
        {1, "/dev/ttyS2", 0, 0, 9600, 0x2013, "/dev/ttyS2"},      // 0 keeps the bit rate
        {2, "/dev/usb/lp0", -5, 0, 9600, 0x2013, "/dev/usb/lp0"}, // negative keeps it too
        {3, "ignored", 0, 0, 9600, 0x2013, "/dev/usb/lp0"},       // 0 keeps the product number
        {3, "ignored", 0x1234, 0, 9600, 0x1234, "/dev/usb/lp0"},
        {5, "QBX-310", 7, 0, 9600, 0x1234, "QBX-310"},   // value ignored
        {4, "/dev/x", 1200, 1, 9600, 0x1234, "QBX-310"}, // kind stored, nothing else
        {-1, "/dev/x", 1200, 1, 9600, 0x1234, "QBX-310"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetDevname(c.kind, c.name, c.value), c.result) << c.kind;
        // The kind is stored even when the call returns 1, so a refused choice still replaces the
        // earlier one.
        EXPECT_EQ(m_iDevType, c.kind);
        EXPECT_EQ(m_iBaudrate, c.baudrate) << c.kind;
        EXPECT_EQ(m_iPID, c.pid) << c.kind;
        EXPECT_STREQ(m_cDevName, c.storedName) << c.kind;
    }
}

TEST(LinkChoice, UnknownKindOpensNothing) {
    for (int kind : {4, -1, 6, 0x7fffffff}) {
        EXPECT_EQ(SetDevname(kind, "/dev/null", 0), 1);
        EXPECT_EQ(SetInit(), 1) << kind;
        // Accepts both 0, a link that is not open, and -1, the mark of a failed open.
        EXPECT_LE(m_DevPort, 0);
        EXPECT_EQ(PrintString("x", 0), 1);
    }
}

TEST(LinkChoice, SetDevVidPidChangesOnlyTheProductNumber) {
    // The first argument is dropped without an error: the result is 0 although the vendor number
    // stays 0x0519.
    EXPECT_EQ(SetDevVIDPID(0x1111, 0x2222), 0);
    EXPECT_EQ(m_iVID, 0x0519);
    EXPECT_EQ(m_iPID, 0x2222);
    EXPECT_EQ(m_DevPort, 0);
}

TEST(LinkChoice, SetUsbportautoClosesTheOpenLinkAndKeepsTheProduct) {
    StandInPrinter printer;
    SetDevVIDPID(0, 0x3333);
    ASSERT_EQ(SetDevname(2, printer.path().c_str(), 0), 0);
    ASSERT_EQ(SetInit(), 0);
    EXPECT_EQ(SetUsbportauto(), 0);
    EXPECT_EQ(m_iDevType, 3);
    // SetInit had made the port positive, so 0 here shows that the call itself closed the link.
    EXPECT_EQ(m_DevPort, 0);
    EXPECT_EQ(m_iPID, 0x3333);
}

TEST(LinkChoice, StoredSettersKeepTheirValues) {
    EXPECT_EQ(SetPrintermodel(7), 0);
    EXPECT_EQ(SetPrintSleep(-3), 0);
    EXPECT_EQ(m_iPrintermodel, 7);
    EXPECT_EQ(m_iSleep, -3);
}

TEST(LinkOpen, UnchosenKindWithoutConfigTriesUsbAndFails) {
    // Guards the precondition: had a kind been chosen earlier in this process, SetInit would not
    // take the fallback tested here.
    ASSERT_EQ(m_iDevType, 0);
    EXPECT_EQ(SetInit(), 1);
    EXPECT_EQ(m_iDevType, 3);
    // The failed USB attempt leaves 0, unlike the -1 that a failed serial or device-file open
    // leaves.
    EXPECT_EQ(m_DevPort, 0);
}

TEST(LinkOpen, SetInitClosesFirstAndReopensWithoutLeaking) {
    StandInPrinter printer;
    ASSERT_EQ(SetDevname(2, printer.path().c_str(), 0), 0);
    const int before = CountOpenDescriptors();
    // No SetClose between rounds: if SetInit kept the old link open, the second round would count
    // before + 2.
    for (int round = 0; round < 5; ++round) {
        ASSERT_EQ(SetInit(), 0);
        EXPECT_GT(m_DevPort, 0);
        EXPECT_EQ(CountOpenDescriptors(), before + 1);
    }
    // With 1 as second argument no line feed follows the text, so exactly two bytes arrive; with 0
    // one is added.
    EXPECT_EQ(PrintString("ok", 1), 0);
    ASSERT_TRUE(printer.waitForBytes(2));
    EXPECT_EQ(printer.received(), TextBytes("ok"));
    EXPECT_EQ(SetClose(), 0);
    EXPECT_EQ(SetClose(), 0);
    EXPECT_EQ(m_DevPort, 0);
    EXPECT_EQ(CountOpenDescriptors(), before);
}

TEST(LinkOpen, FailedOpenLeavesEveryCommandFailingCleanly) {
    for (int kind : {1, 2}) {
        ASSERT_EQ(SetDevname(kind, "/nonexistent/printer", 0), 0);
        EXPECT_EQ(SetInit(), 1);
        EXPECT_EQ(m_DevPort, -1);
        // 0x55 is a marker: a failing GetTransmit must leave the reply buffer as it was.
        char reply[4] = {0x55};
        char request[] = {DLE, EOT, 1};
        EXPECT_EQ(PrintString("text", 0), 1);
        EXPECT_EQ(PrintTransmit(request, 3), 1);
        // GetTransmit reports failure as -1, whereas the print calls above use 1.
        EXPECT_EQ(GetTransmit(request, 3, reply, 4), -1);
        EXPECT_EQ(reply[0], 0x55);
        EXPECT_EQ(SetClean(), 0);
        EXPECT_EQ(SetClose(), 0);
        EXPECT_EQ(m_DevPort, -1); // a failed open stays marked as such
    }
}

TEST(LinkOpen, NullOrSpacedDeviceNamesFailToOpen) {
    StandInPrinter printer;
    // A null name is accepted when stored; the failure comes from SetInit.
    ASSERT_EQ(SetDevname(2, nullptr, 0), 0);
    EXPECT_EQ(SetInit(), 1);
    // The leading space is kept as part of the path, so the printer's real path no longer matches.
    ASSERT_EQ(SetDevname(2, (" " + printer.path()).c_str(), 0), 0);
    EXPECT_EQ(SetInit(), 1);
}

TEST(LinkOpen, RegularFileWorksAsADeviceFilePrinter) {
    TempDir dir;
    const std::string path = dir.file("capture.bin");
    WriteFileText(path, "");
    ASSERT_EQ(SetDevname(2, path.c_str(), 0), 0);
    ASSERT_EQ(SetInit(), 0);
    EXPECT_EQ(PrintString("Hello", 0), 0);
    SetClose();
    EXPECT_EQ(ReadFileBytes(path), TextBytes("Hello\n"));
}

// A folder is no printer, whichever kind names it.
TEST(LinkOpen, FolderFailsToOpen) {
    TempDir dir;
    for (int kind : {1, 2}) {
        const int before = CountOpenDescriptors();
        ASSERT_EQ(SetDevname(kind, dir.path().c_str(), 0), 0);
        EXPECT_EQ(SetInit(), 1) << kind;
        EXPECT_EQ(CountOpenDescriptors(), before) << kind;
        EXPECT_EQ(PrintString("x", 0), 1) << kind;
    }
}

// A FIFO is a one-way link to another program: without a reader SetInit fails at once; with
// one, text arrives, status requests go out but nothing is read back (read-write, the SDK would
// take its own requests for replies); a reader that goes away fails the next write without
// SIGPIPE killing the program.
TEST(LinkOpen, FifoIsWrittenOnly) {
    TempDir dir;
    const std::string fifo = dir.file("printer");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(SetDevname(2, fifo.c_str(), 0), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SetInit(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(SetInit(), 0);
    EXPECT_EQ(PrintString("Hi", 0), 0);
    char request[] = {DLE, EOT, 1};
    char reply[4] = {};
    EXPECT_LE(GetTransmit(request, 3, reply, sizeof reply), 0);
    EXPECT_EQ(GetStatus(), 1); // no answer, though its requests came out again
    Bytes got(64);
    const ssize_t count = read(reader, got.data(), got.size());
    ASSERT_GE(count, 6);
    got.resize(static_cast<size_t>(count));
    EXPECT_EQ(Hex(Bytes(got.begin(), got.begin() + 6)), Hex({'H', 'i', LF, DLE, EOT, 1}));

    close(reader);
    EXPECT_EQ(PrintString("lost", 0), 1);
    SetClose();
}

TEST(LinkOpen, SerialPortThatIsNotATerminalFailsAndStaysClosed) {
    TempDir dir;
    const std::string file = dir.file("not-a-tty");
    WriteFileText(file, "");
    // Both paths exist but neither is a terminal. The unchanged descriptor count shows that the
    // refused port is not left open.
    for (const std::string& path : {file, std::string("/dev/null")}) {
        const int before = CountOpenDescriptors();
        ASSERT_EQ(SetDevname(1, path.c_str(), 9600), 0);
        EXPECT_EQ(SetInit(), 1) << path;
        EXPECT_EQ(m_DevPort, -1) << path;
        EXPECT_EQ(CountOpenDescriptors(), before) << path;
        char reset[] = {ESC, 0x40};
        EXPECT_EQ(PrintTransmit(reset, sizeof reset), 1) << path;
        EXPECT_EQ(SetClose(), 0);
    }
    EXPECT_EQ(ReadFileBytes(file), Bytes{}); // nothing was written to it
}

TEST(LinkOpen, SetInitResetsTheCommandDialect) {
    StandInPrinter printer;
    ASSERT_EQ(SetDevname(2, printer.path().c_str(), 0), 0);
    // Set directly and after SetDevname, so the 0 expected below can come from SetInit alone.
    m_iCommmandmode = 2;
    ASSERT_EQ(SetInit(), 0);
    EXPECT_EQ(m_iCommmandmode, 0);
}

TEST(SetCleanCommand, SendsInitialiseAndPauses) {
    StandInPrinter printer;
    ASSERT_EQ(SetDevname(2, printer.path().c_str(), 0), 0);
    ASSERT_EQ(SetInit(), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SetClean(), 0);
    // Checks a lower bound only, so a slow machine cannot fail it; the steady clock ignores
    // changes to the system time.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    ASSERT_TRUE(printer.waitForBytes(2));
    EXPECT_EQ(printer.received(), (Bytes{ESC, 0x40}));
}

TEST(SetCleanCommand, ReturnsZeroOnAClosedLinkAndOnAFailedWrite) {
    EXPECT_EQ(SetClean(), 0);
    StandInPrinter printer;
    ASSERT_EQ(SetDevname(2, printer.path().c_str(), 0), 0);
    ASSERT_EQ(SetInit(), 0);
    // The printer goes away after a successful open, so the write fails on a link the SDK still
    // holds open. The 0 that follows means callers cannot use SetClean's result to tell whether
    // the printer was reached.
    printer.vanish();
    EXPECT_EQ(SetClean(), 0);
}

} // namespace
