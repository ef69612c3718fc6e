/*
 * Prints one short line to the emulated USB printer, checks the bytes received, then lists the
 * recorded USB operations.
 */
#include "connection/link_state.h"
#include "connection/usb_link.h"
#include "orvelprintsdk.h"
#include "usb_emulated_printer.h"

#include <gtest/gtest.h>
#include <unistd.h>

TEST(UsbSmoke, OpensAndPrints) {
    EmulatedUsbPrinter printer;
    SetUsbportauto();
    ASSERT_EQ(SetInit(), 0);
    EXPECT_EQ(m_DevPort, 1);
    EXPECT_EQ(PrintString("AB", 0), 0);
    // Three bytes: the two letters plus the line feed added by argument 0.
    EXPECT_TRUE(printer.waitForBytes(3));
    EXPECT_EQ(printer.received(), (Bytes{'A', 'B', LF}));
    usleep(1000000);
    SetClose();
    for (auto& op : printer.operations()) printf("%s\n", op.c_str());
}
