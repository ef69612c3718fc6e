// USB unplug and replug, hundreds of times, while a thread keeps printing and asking through
// the real libusb against the emulated printer: no crash, hang or leaked descriptor, thread or
// memory, and after each replug SetInit makes printing work again.
#include "connection/link_state.h"
#include "connection/usb_link.h"
#include "orvelprintsdk.h"
#include "test_files.h"
#include "usb_emulated_printer.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

const Bytes kRequest{DLE, EOT, 0x01};
const Bytes kReply{0x16};

// Prints and asks until told to stop; counts what went through.
class Traffic {
  public:
    Traffic()
        : thread_([this] {
              while (!stop_) {
                  if (PrintString("soak", 1) == 0) ++printed_;
                  char request[] = {DLE, EOT, 0x01};
                  char reply[1] = {};
                  if (GetTransmit(request, 3, reply, 1) == 1) {
                      ++answered_;
                      if (reply[0] != 0x16) ++wrong_;
                  }
              }
          }) {}
    ~Traffic() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    int printed() const { return printed_; }
    int answered() const { return answered_; }
    int wrong() const { return wrong_; }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<int> printed_{0}, answered_{0}, wrong_{0};
    std::thread thread_;
};

TEST(UsbSoak, UnplugAndReplugDuringTransfersHundredsOfTimes) {
    constexpr int kCycles = 200;
    EmulatedUsbPrinter printer;
    printer.answer(kRequest, kReply);
    m_Timeout = 200; // the transfers' time budget: a stalled write gives up in 200 ms
    SetUsbportauto();
    ASSERT_EQ(SetInit(), 0);
    ASSERT_EQ(PrintString("warm", 1), 0); // libusb's lasting descriptors are open from here
    SetClose();
    // umockdev answers the device's ioctls over a socket pair whose far end lives in this process
    // too and goes a moment after the SDK's close; a leak grows by cycles, far past this slack.
    constexpr int kSlack = 2;
    const int descriptors = CountOpenDescriptors();
    const int threads = CountThreads();

    int totalPrinted = 0, totalAnswered = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        ASSERT_EQ(SetInit(), 0);
        {
            Traffic traffic;
            // Every other cycle the unplug meets a write that is surely in flight.
            const bool stall = cycle % 2 == 1;
            if (stall) {
                printer.stallWrites(true);
                ASSERT_TRUE(printer.waitUntilWaitingUrbs(1));
            } else {
                ASSERT_TRUE(printer.waitForBytes(4 + static_cast<size_t>(cycle % 7) * 4));
            }
            printer.unplug();
            ASSERT_TRUE(WaitUntil([] { return LinkPortNow() == 0; }));
            traffic.stop();
            printer.stallWrites(false);
            EXPECT_EQ(traffic.wrong(), 0);
            totalPrinted += traffic.printed();
            totalAnswered += traffic.answered();
        }
        EXPECT_EQ(PrintString("lost", 1), 1);
        EXPECT_TRUE(WaitUntil([&] { return printer.openFiles() == 0; }));

        printer.plug();
        printer.clear();
        ASSERT_EQ(SetInit(), 0);
        EXPECT_EQ(PrintString("back", 0), 0);
        EXPECT_EQ(printer.received(), Concat({TextBytes("back"), {LF}}));
        SetClose();
        EXPECT_TRUE(WaitUntil([&] { return printer.openFiles() == 0; }));
        EXPECT_TRUE(WaitUntil([&] { return CountOpenDescriptors() <= descriptors + kSlack; }))
            << CountOpenDescriptors() << " descriptors open, " << descriptors << " at the start";
        EXPECT_TRUE(WaitUntil([&] { return CountThreads() == threads; }));
        if (HasFailure()) return;
    }
    RecordProperty("printed", totalPrinted);
    RecordProperty("answered", totalAnswered);
    EXPECT_GT(totalPrinted, kCycles / 2);
    EXPECT_GT(totalAnswered, kCycles / 2);
}

} // namespace
