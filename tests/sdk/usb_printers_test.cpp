// Two emulated USB printers at once, each on a printer handle of its own: each gets only its
// own bytes and answers, and unplugging one leaves the other printing.
#include "connection/link_state.h"
#include "orvelprintsdk.h"
#include "usb_emulated_printer.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

const Bytes kStatusRequest = {DLE, EOT, 1};

TEST(UsbPrinters, TwoPrintersEachGetTheirOwnBytesAndReplies) {
    EmulatedUsbPrinter receipt(PrinterDescriptorsHex(0x2013), 2);
    EmulatedUsbPrinter kitchen(PrinterDescriptorsHex(0x2014), 3);
    receipt.answer(kStatusRequest, {0x16});
    kitchen.answer(kStatusRequest, {0x12});
    OrvelPrinter* printers[2] = {OpenPrinterHandle("usb"), OpenPrinterHandle("usb:0519:2014")};
    ASSERT_NE(printers[0], nullptr);
    ASSERT_NE(printers[1], nullptr);

    constexpr int kRounds = 40;
    std::atomic<int> failures{0};
    std::thread threads[2];
    for (int p = 0; p < 2; ++p)
        threads[p] = std::thread([&, p] {
            SetCurrentPrinter(printers[p]);
            char reply[1] = {};
            for (int round = 0; round < kRounds; ++round) {
                failures += PrintString(p == 0 ? "receipt" : "kitchen", 1) != 0;
                char request[3] = {DLE, EOT, 1};
                failures += GetTransmit(request, 3, reply, 1) != 1;
                failures += reply[0] != (p == 0 ? 0x16 : 0x12);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    Bytes expected[2];
    for (int round = 0; round < kRounds; ++round) {
        expected[0] = Concat({expected[0], TextBytes("receipt"), kStatusRequest});
        expected[1] = Concat({expected[1], TextBytes("kitchen"), kStatusRequest});
    }
    EXPECT_EQ(Hex(receipt.received()), Hex(expected[0]));
    EXPECT_EQ(Hex(kitchen.received()), Hex(expected[1]));

    // The kitchen printer leaves: its own watcher closes its link; the receipt printer prints on.
    kitchen.unplug();
    ASSERT_EQ(SetCurrentPrinter(printers[1]), 0);
    EXPECT_TRUE(WaitUntil([] { return LinkPortNow() == 0; }));
    EXPECT_EQ(PrintString("lost", 1), 1);
    ASSERT_EQ(SetCurrentPrinter(printers[0]), 0);
    receipt.clear();
    EXPECT_EQ(PrintString("still", 1), 0);
    EXPECT_EQ(Hex(receipt.received()), Hex(TextBytes("still")));
    SetCurrentPrinter(nullptr);
    EXPECT_EQ(ClosePrinterHandle(printers[0]), 0);
    EXPECT_EQ(ClosePrinterHandle(printers[1]), 0);
    EXPECT_EQ(m_DevPort, 0); // the default printer was never opened
}

} // namespace
