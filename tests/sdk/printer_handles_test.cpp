// Printers opened by name beside the default printer: the names taken, each printer's own
// state, and every misuse of a handle failing cleanly.
#include "connection/link_state.h"
#include "connection/printer_name.h"
#include "orvelprintsdk.h"
#include "several_printers.h"
#include "stand_in_printer.h"
#include "test_files.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// Selects printer for the test's thread, and the default printer again at the end.
class CurrentPrinter {
  public:
    // A refused handle fails the test here without stopping it, and the thread stays on the
    // printer it had before.
    explicit CurrentPrinter(OrvelPrinter* printer) { EXPECT_EQ(SetCurrentPrinter(printer), 0); }
    // Goes back to the default printer, not to the one chosen before, so these objects must not be
    // nested on one thread.
    ~CurrentPrinter() { SetCurrentPrinter(nullptr); }
    // A copy would put the thread back on the default printer when it ended, while the original
    // was still in use.
    CurrentPrinter(const CurrentPrinter&) = delete;
    CurrentPrinter& operator=(const CurrentPrinter&) = delete;
};

// Prints text on the given printer and returns PrintString's result. The result is taken before
// chosen is destroyed, so the whole command runs on that printer, and the thread is on the default
// printer afterwards.
int PrintOn(OrvelPrinter* printer, const char* text) {
    CurrentPrinter chosen(printer);
    return PrintString(text, 1);
}

TEST(PrinterNames, TheFormsOfOrvelPrintAndTheirRefusals) {
    struct Row {
        const char* name;
        bool valid;
        int kind;
        const char* device;
        // The bit rate of a serial name or the product number of a USB name, 0 where the name
        // gives none. The product is read as hexadecimal, so "usb:0519:2014" gives 0x2014, while
        // "baud=09600" is decimal 9600 despite its leading zero.
        int value;
    };
    const Row kRows[] = {
        {"/dev/usb/lp0", true, kLinkDevFile, "/dev/usb/lp0", 0}, // 1 a path
        {"./printer", true, kLinkDevFile, "./printer", 0},       // 2 relative, with a '/'
        {"serial:/dev/ttyUSB0", true, kLinkSerial, "/dev/ttyUSB0", 0},
        {"serial:/dev/ttyS1?baud=9600", true, kLinkSerial, "/dev/ttyS1", 9600},
        {"serial:/dev/ttyS1?baud=09600", true, kLinkSerial, "/dev/ttyS1", 9600},
        {"serial:/dev/ttyS1?baud=9601", false, 0, "", 0}, // 6 not a bit rate
        {"serial:/dev/ttyS1?baud=+9600", false, 0, "", 0},
        {"serial:/dev/ttyS1?speed=9600", false, 0, "", 0},
        {"serial:", false, 0, "", 0},
        {"usb", true, kLinkUsb, "", 0},
        {"usb:0519:2014", true, kLinkUsb, "", 0x2014},
        {"usb:0519:0000", false, 0, "", 0}, // 12 product 0
        {"usb:1234:2013", false, 0, "", 0}, // another vendor
        {"usb:0519", false, 0, "", 0},
        {"usb:0519:12345", false, 0, "", 0}, // five digits
        {"bluetooth:Kitchen", true, kLinkBluetooth, "Kitchen", 0},
        {"bluetooth:", false, 0, "", 0},
        {"socket://127.0.0.1:9100", true, kLinkDevFile, "socket://127.0.0.1:9100", 0},
        {"socket://[::1]", true, kLinkDevFile, "socket://[::1]", 0},
        {"socket://host:0", false, 0, "", 0}, // 20 port out of range
        {"socket:/host", false, 0, "", 0},    // an unknown scheme, not a path
        {"lp0", false, 0, "", 0},             // no '/'
        {"", false, 0, "", 0},
    };
    for (size_t i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
        const Row& row = kRows[i];
        // Counted from 1 to match the numbers in the table's row comments.
        SCOPED_TRACE(std::to_string(i + 1) + " " + row.name);
        // A new target for each row, so that no field left from an earlier name can make a later
        // row pass.
        PrinterTarget target;
        ASSERT_EQ(ParsePrinterTarget(row.name, &target), row.valid);
        // A refused name promises nothing about the target, so the kind, device and value in those
        // rows are fillers that are not compared.
        if (!row.valid) continue;
        EXPECT_EQ(target.kind, row.kind);
        EXPECT_EQ(target.device, row.device);
        EXPECT_EQ(target.value, row.value);
    }
    PrinterTarget target;
    EXPECT_FALSE(ParsePrinterTarget(nullptr, &target));
}

TEST(PrinterHandles, EachPrinterHasItsOwnLinkAndSettings) {
    StandInPrinter byDefault;
    SeveralPrinters printers({StandInKind::kDevicePty, StandInKind::kTcp});
    ASSERT_EQ(SetDevname(2, byDefault.path().c_str(), 0), 0);
    ASSERT_EQ(SetInit(), 0);
    // Taken after SetInit, so that a later difference can come only from the work on the two
    // handles.
    const int defaultPort = m_DevPort;
    OrvelPrinter* first = OpenPrinterHandle(printers.name(0).c_str());
    OrvelPrinter* second = OpenPrinterHandle(printers.name(1).c_str());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // Opening a printer does not select it: the thread stays on the default printer until
    // SetCurrentPrinter is called.
    EXPECT_EQ(GetCurrentPrinter(), nullptr);

    EXPECT_EQ(PrintOn(first, "first"), 0);
    EXPECT_EQ(PrintOn(second, "second"), 0);
    // PrintOn has put the thread back on the default printer, so this text must arrive at
    // byDefault.
    EXPECT_EQ(PrintString("default", 1), 0);
    {
        CurrentPrinter chosen(first);
        EXPECT_EQ(GetCurrentPrinter(), first);
        EXPECT_EQ(SetPrintSleep(7), 0);
        EXPECT_EQ(SetPrintermodel(9), 0);
        EXPECT_EQ(SetCodepage(0, 16), 0);
        // CurrentLink follows the thread's selection, so it has to be read inside this block;
        // after it, the same call would give the default printer's state.
        EXPECT_EQ(CurrentLink().m_iSleep, 7);
        EXPECT_EQ(CurrentLink().m_CodePageChosen.table, 16);
    }
    // The default printer's globals saw none of it.
    EXPECT_EQ(m_DevPort, defaultPort);
    EXPECT_EQ(m_iSleep, 0);
    EXPECT_EQ(m_iPrintermodel, 0);
    EXPECT_EQ(m_CodePageChosen.table, 0);

    // 5 bytes of "first" and the 6 bytes SetCodepage sends, 1B 52 00 1B 74 10. The sleep and model
    // settings add no bytes, which the exact comparison below confirms.
    ASSERT_TRUE(printers.waitForBytes(0, 5 + 6));
    ASSERT_TRUE(printers.waitForBytes(1, 6));
    ASSERT_TRUE(byDefault.waitForBytes(7));
    EXPECT_EQ(Hex(printers.received(0)),
              Hex(Concat({TextBytes("first"), {0x1B, 0x52, 0x00, 0x1B, 0x74, 16}})));
    EXPECT_EQ(Hex(printers.received(1)), Hex(TextBytes("second")));
    EXPECT_EQ(Hex(byDefault.received()), Hex(TextBytes("default")));

    // Closing a printer closes its link only.
    EXPECT_EQ(ClosePrinterHandle(first), 0);
    EXPECT_EQ(ClosePrinterHandle(second), 0);
    EXPECT_EQ(PrintString("!", 1), 0);
    EXPECT_TRUE(byDefault.waitForBytes(8));
    SetClose();
}

TEST(PrinterHandles, MisuseFailsAndNeverReachesAnotherPrinter) {
    // The default printer is kept open throughout, so a command that fell through from a bad
    // handle would arrive here and fail the empty check at the end.
    StandInPrinter byDefault;
    ASSERT_EQ(SetDevname(2, byDefault.path().c_str(), 0), 0);
    ASSERT_EQ(SetInit(), 0);
    SeveralPrinters printers({StandInKind::kFile, StandInKind::kFile});
    TempDir folder;

    // Names that open nothing.
    EXPECT_EQ(OpenPrinterHandle(nullptr), nullptr);
    EXPECT_EQ(OpenPrinterHandle("lp0"), nullptr);
    EXPECT_EQ(OpenPrinterHandle(folder.file("missing").c_str()), nullptr);
    EXPECT_EQ(OpenPrinterHandle("usb:0519:7777"), nullptr); // no such device

    // Handles that name no open printer.
    OrvelPrinter* madeUp = reinterpret_cast<OrvelPrinter*>(static_cast<uintptr_t>(0x12345));
    EXPECT_EQ(ClosePrinterHandle(nullptr), 1);
    EXPECT_EQ(ClosePrinterHandle(madeUp), 1);
    EXPECT_EQ(SetCurrentPrinter(madeUp), 1);
    EXPECT_EQ(GetCurrentPrinter(), nullptr);

    OrvelPrinter* old = OpenPrinterHandle(printers.name(0).c_str());
    ASSERT_NE(old, nullptr);
    // Selected before it is closed, because the checks further down need a thread whose current
    // printer has gone.
    ASSERT_EQ(SetCurrentPrinter(old), 0);
    EXPECT_EQ(ClosePrinterHandle(old), 0);
    EXPECT_EQ(ClosePrinterHandle(old), 1); // closing twice
    EXPECT_EQ(SetCurrentPrinter(old), 1);

    // The closed printer's place goes to the next one opened; the old handle stays refused.
    OrvelPrinter* reused = OpenPrinterHandle(printers.name(1).c_str());
    ASSERT_NE(reused, nullptr);
    // The two handles must differ even though one place served both; with equal values, a caller
    // still holding the old one would close or print on the new printer.
    EXPECT_NE(reused, old);
    EXPECT_EQ(ClosePrinterHandle(old), 1);

    // This thread still works on the closed printer: everything fails, nothing is sent
    // anywhere, and no link can be chosen or opened for it.
    EXPECT_EQ(GetCurrentPrinter(), old);
    char reply[4] = {};
    char request[] = {0x10, 0x04, 0x01};
    EXPECT_EQ(PrintString("lost", 1), 1);
    EXPECT_EQ(PrintStringUtf8("lost", 1), 1);
    EXPECT_EQ(PrintCutpaper(0), 1);
    EXPECT_EQ(PrintQrcode("lost", 3, 0, 0), 1);
    // A failure is -1 here and not 1, since GetTransmit otherwise returns a count of reply bytes,
    // for which 1 is a valid result.
    EXPECT_EQ(GetTransmit(request, 3, reply, 1), -1);
    EXPECT_EQ(GetStatus(), 1);
    // The path is that of a working device, so the refusal comes from the closed printer and not
    // from the name.
    EXPECT_EQ(SetDevname(2, byDefault.path().c_str(), 0), 1);
    EXPECT_EQ(SetUsbportauto(), 1);
    EXPECT_EQ(SetDevVIDPID(0x0519, 0x2014), 1);
    EXPECT_EQ(SetPrintSleep(1), 1);
    EXPECT_EQ(SetPrintermodel(1), 1);
    EXPECT_EQ(SetInit(), 1);
    // Unlike the calls above, closing succeeds when there is no link left to close.
    EXPECT_EQ(SetClose(), 0);
    // Selecting the default printer is the way out of this state, and it must work although the
    // current printer is closed.
    EXPECT_EQ(SetCurrentPrinter(nullptr), 0);

    EXPECT_EQ(PrintOn(reused, "new"), 0);
    EXPECT_EQ(Hex(printers.received(0)), "");
    EXPECT_EQ(Hex(printers.received(1)), Hex(TextBytes("new")));
    EXPECT_EQ(Hex(byDefault.received()), "");
    EXPECT_EQ(ClosePrinterHandle(reused), 0);
    // PrintOn left the thread on the default printer, so this closes the default printer's link.
    SetClose();
}

TEST(PrinterHandles, NoMoreThanTheLimitAreOpenAtATime) {
    SeveralPrinters printers({StandInKind::kFile});
    const int descriptors = CountOpenDescriptors();
    std::vector<OrvelPrinter*> open;
    for (int i = 0; i < ORVEL_PRINTER_LIMIT; ++i) {
        // One name is opened again and again: every open gives a separate handle, even on the same
        // device.
        open.push_back(OpenPrinterHandle(printers.name(0).c_str()));
        ASSERT_NE(open.back(), nullptr) << i;
    }
    EXPECT_EQ(OpenPrinterHandle(printers.name(0).c_str()), nullptr);
    // A close in the middle of the list must free a place for the next open, not just a close of
    // the last one opened.
    EXPECT_EQ(ClosePrinterHandle(open[10]), 0);
    open[10] = OpenPrinterHandle(printers.name(0).c_str());
    EXPECT_NE(open[10], nullptr);
    for (OrvelPrinter* printer : open)
        EXPECT_EQ(ClosePrinterHandle(printer), 0);
    // This covers the refused open too, which must leave no descriptor behind.
    EXPECT_EQ(CountOpenDescriptors(), descriptors);
}

// A close waits for the command another thread runs on the printer, then frees it; that
// thread's next command fails.
TEST(PrinterHandles, ClosingAPrinterAnotherThreadIsUsing) {
    SeveralPrinters printers({StandInKind::kTcp});
    TcpStandInPrinter& stand = *printers.tcp(0);
    OrvelPrinter* printer = OpenPrinterHandle(printers.name(0).c_str());
    ASSERT_NE(printer, nullptr);
    // Reading stops before the thread starts, so its write fills the socket buffers and stays
    // blocked until resumeReading.
    stand.stopReading();
    std::vector<char> data(8 << 20, 'x'); // more than the socket buffers hold
    // -1 means the call has not returned yet; the calls themselves give 0 or 1 here.
    std::atomic<int> printed{-1};
    std::atomic<int> after{-1};
    std::atomic<bool> started{false};
    std::atomic<int> closed{-1};
    std::thread user([&] {
        // The selection belongs to the thread, so it has to be made inside the thread that prints.
        SetCurrentPrinter(printer);
        started = true;
        printed = PrintTransmit(data.data(), static_cast<int>(data.size()));
        // Holds the second command back until the close has returned, so that it meets a closed
        // printer and not one about to close.
        WaitUntil([&] { return closed != -1; }, 60000);
        after = PrintString("late", 1);
    });
    ASSERT_TRUE(WaitUntil([&] { return started && stand.received().empty(); }));
    std::thread closer([&] { closed = ClosePrinterHandle(printer); });
    // The close cannot finish while the write is still going.
    ASSERT_FALSE(WaitUntil([&] { return closed != -1; }, 300));
    // The write is unfinished as well, so it is what holds the close up.
    EXPECT_EQ(printed, -1);
    // Reading again lets the write end, then the close, and then the user thread's wait, so both
    // joins can return.
    stand.resumeReading();
    closer.join();
    user.join();
    EXPECT_EQ(printed, 0);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(after, 1);
    ASSERT_TRUE(stand.waitForBytes(data.size()));
    // Exactly the 8388608 bytes of the one write: the close cut nothing off, and "late" added
    // nothing.
    EXPECT_EQ(stand.received().size(), data.size());
}

TEST(PrinterHandles, AThousandOpensAndClosesLeaveNothingBehind) {
    SeveralPrinters printers({StandInKind::kFile, StandInKind::kTcp, StandInKind::kDevicePty});
    const int descriptors = CountOpenDescriptors();
    // Threads are compared as well as descriptors, so one left running by an open or a print would
    // show.
    const int threads = CountThreads();
    for (int i = 0; i < 1000; ++i) {
        OrvelPrinter* printer = OpenPrinterHandle(printers.name(i % 3).c_str());
        ASSERT_NE(printer, nullptr) << i;
        if (i % 150 == 1) { // the network printer's turn
            EXPECT_EQ(PrintOn(printer, "."), 0);
        }
        ASSERT_EQ(ClosePrinterHandle(printer), 0) << i;
    }
    // The stand-ins close their side of each connection on their own time: a leak stays.
    EXPECT_TRUE(WaitUntil([&] { return CountOpenDescriptors() == descriptors; }))
        << CountOpenDescriptors() << " descriptors open, " << descriptors << " before";
    EXPECT_TRUE(WaitUntil([&] { return CountThreads() == threads; }))
        << CountThreads() << " threads, " << threads << " before";
    ASSERT_TRUE(printers.waitForBytes(1, 7));
    EXPECT_EQ(Hex(printers.received(1)), Hex(TextBytes(".......")));
}

} // namespace
