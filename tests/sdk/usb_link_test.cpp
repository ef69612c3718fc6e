// The USB link against an emulated printer: the real libusb, whose usbfs calls reach the
// emulated device through umockdev. A few libusb calls are wrapped below to count and time
// them; the SDK's calls resolve to the wrappers because the test binary exports them.
#include "connection/link_state.h"
#include "connection/usb_link.h"
#include "orvelprintsdk.h"
#include "usb_emulated_printer.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <thread>

namespace {

std::mutex wrapperLock;
std::map<libusb_device_handle*, int> transfersOn; // bulk transfers running per handle
int bulkCalls = 0;
int closes = 0;
int closesDuringTransfer = 0;
int inits = 0;
int exits = 0;
bool refuseHotplug = false;

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int BulkCalls() {
    std::lock_guard<std::mutex> lock(wrapperLock);
    return bulkCalls;
}

int RunningTransfers() {
    std::lock_guard<std::mutex> lock(wrapperLock);
    int running = 0;
    for (const auto& entry : transfersOn)
        running += entry.second;
    return running;
}

} // namespace

extern "C" int libusb_bulk_transfer(libusb_device_handle* handle, unsigned char endpoint,
                                    unsigned char* data, int length, int* transferred,
                                    unsigned int timeout) {
    static auto real = Next<decltype(&libusb_bulk_transfer)>("libusb_bulk_transfer");
    {
        std::lock_guard<std::mutex> lock(wrapperLock);
        ++bulkCalls;
        ++transfersOn[handle];
    }
    int result = real(handle, endpoint, data, length, transferred, timeout);
    std::lock_guard<std::mutex> lock(wrapperLock);
    --transfersOn[handle];
    return result;
}

extern "C" void libusb_close(libusb_device_handle* handle) {
    static auto real = Next<decltype(&libusb_close)>("libusb_close");
    {
        std::lock_guard<std::mutex> lock(wrapperLock);
        ++closes;
        if (transfersOn[handle] > 0) ++closesDuringTransfer;
        transfersOn.erase(handle);
    }
    real(handle);
}

extern "C" int libusb_init(libusb_context** context) {
    static auto real = Next<decltype(&libusb_init)>("libusb_init");
    std::lock_guard<std::mutex> lock(wrapperLock);
    ++inits;
    return real(context);
}

extern "C" void libusb_exit(libusb_context* context) {
    static auto real = Next<decltype(&libusb_exit)>("libusb_exit");
    {
        std::lock_guard<std::mutex> lock(wrapperLock);
        ++exits;
    }
    real(context);
}

extern "C" int libusb_hotplug_register_callback(libusb_context* context, int events, int flags,
                                                int vendor, int product, int deviceClass,
                                                libusb_hotplug_callback_fn callback, void* userData,
                                                libusb_hotplug_callback_handle* handle) {
    static auto real =
        Next<decltype(&libusb_hotplug_register_callback)>("libusb_hotplug_register_callback");
    if (refuseHotplug) return LIBUSB_ERROR_NOT_SUPPORTED;
    return real(context, events, flags, vendor, product, deviceClass, callback, userData, handle);
}

namespace {

using Clock = std::chrono::steady_clock;

long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Threads of this process with the given name.
int ThreadsNamed(const std::string& name) {
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
        char comm[32] = {0};
        if (FILE* file = fopen(path.c_str(), "r")) {
            if (fgets(comm, sizeof comm, file) == nullptr) comm[0] = 0;
            fclose(file);
        }
        if (name + "\n" == comm) ++count;
    }
    closedir(tasks);
    return count;
}

const std::string kEventThread = "orvel-usb-event";

std::vector<std::string> Submits(const EmulatedUsbPrinter& printer) {
    std::vector<std::string> submits;
    for (const std::string& operation : printer.operations())
        if (operation.rfind("submit", 0) == 0) submits.push_back(operation);
    return submits;
}

int Count(const std::vector<std::string>& operations, const std::string& name) {
    return static_cast<int>(std::count(operations.begin(), operations.end(), name));
}

// The printer's status request for the printer status byte, and a typical answer.
const Bytes kStatusRequest{DLE, EOT, 0x01};
const Bytes kStatusReply{0x16};

class UsbLink : public ::testing::Test {
  protected:
    // The link is closed before the printer goes.
    void TearDown() override {
        SetClose();
        printer_.reset();
    }

    EmulatedUsbPrinter& Printer(const std::string& descriptors = PrinterDescriptorsHex()) {
        printer_.reset(); // one device at a time
        printer_ = std::make_unique<EmulatedUsbPrinter>(descriptors);
        return *printer_;
    }

    // Opens the USB link to the emulated printer.
    void Open() {
        SetUsbportauto();
        ASSERT_EQ(SetInit(), 0);
        ASSERT_EQ(m_DevPort, 1);
    }

    // An empty buffer still passes a real pointer: null data is refused before the link.
    int Transmit(const Bytes& bytes) {
        Bytes copy = bytes;
        copy.reserve(1);
        return PrintTransmit(reinterpret_cast<char*>(copy.data()), static_cast<int>(bytes.size()));
    }

    int Request(const Bytes& request, Bytes& reply, int size) {
        Bytes copy = request;
        reply.assign(static_cast<size_t>(size), 0);
        int got = GetTransmit(reinterpret_cast<char*>(copy.data()), static_cast<int>(copy.size()),
                              reinterpret_cast<char*>(reply.data()), size);
        reply.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return got;
    }

  private:
    std::unique_ptr<EmulatedUsbPrinter> printer_;
};

} // namespace

// 1 no device at all; 2 another product number; 3 no printer-class setting; 4 a printer-class
// setting with bulk IN only (its OUT endpoint is an interrupt one); 5 bulk pair on another class.
TEST_F(UsbLink, RefusesDevicesWithoutAPrinterSettingWithBothBulkDirections) {
    UsbTestbedReady();
    struct Case {
        const char* what;
        std::string descriptors; // empty: no device
    };
    const Case cases[] = {
        {"no device", ""},
        {"other product", PrinterDescriptorsHex(0x2014)},
        {"vendor class", UsbDescriptorsHex(0x0519, 0x2013, {{{0, 0, 0xFF, {{1, 2}, {0x82, 2}}}}})},
        {"no bulk OUT", UsbDescriptorsHex(0x0519, 0x2013, {{{0, 0, 7, {{1, 3}, {0x82, 2}}}}})},
        {"no bulk IN", UsbDescriptorsHex(0x0519, 0x2013, {{{0, 0, 7, {{1, 2}, {0x82, 3}}}}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<EmulatedUsbPrinter> printer;
        if (!c.descriptors.empty()) printer = std::make_unique<EmulatedUsbPrinter>(c.descriptors);
        SetUsbportauto();
        m_bInEndpointAddress = 0x81;
        m_bOutEndpointAddress = 0x03;
        EXPECT_EQ(SetInit(), 1);
        EXPECT_EQ(m_DevPort, 0);
        EXPECT_EQ(m_usb_handle, nullptr);
        EXPECT_EQ(m_bInEndpointAddress, 0x81); // the search stores nothing on failure
        EXPECT_EQ(m_bOutEndpointAddress, 0x03);
        EXPECT_EQ(PrintString("x", 1), 1);
        if (printer) {
            EXPECT_EQ(printer->openFiles(), 0);
        }
        SetClose();
    }
}

// Configurations, interfaces and alternate settings are searched in order; only bulk endpoints
// count, and a later one of the same direction replaces an earlier one.
TEST_F(UsbLink, TakesTheEndpointsOfTheFirstMatchingSettingAndUsesThem) {
    struct Case {
        const char* what;
        std::vector<UsbConfigLayout> configs;
        uint8_t in, out;
    };
    const Case cases[] = {
        {"plain printer", {{{0, 0, 7, {{0x01, 2}, {0x82, 2}}}}}, 0x82, 0x01},
        {"vendor interface, then alternate settings of a printer interface",
         {{{0, 0, 0xFF, {{0x81, 2}, {0x02, 2}}},
           {1, 0, 7, {{0x83, 2}, {0x04, 3}}},
           {1, 1, 7, {{0x85, 2}, {0x06, 2}}}},
          {{0, 0, 7, {{0x87, 2}, {0x08, 2}}}}},
         0x85,
         0x06},
        {"printer only in the second configuration",
         {{{0, 0, 0xFF, {{0x81, 2}, {0x02, 2}}}}, {{{0, 0, 7, {{0x89, 2}, {0x0A, 2}}}}}},
         0x89,
         0x0A},
        {"two bulk IN endpoints", {{{0, 0, 7, {{0x81, 2}, {0x02, 2}, {0x83, 2}}}}}, 0x83, 0x02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmulatedUsbPrinter printer(UsbDescriptorsHex(0x0519, 0x2013, c.configs));
        Open();
        EXPECT_EQ(m_bInEndpointAddress, c.in);
        EXPECT_EQ(m_bOutEndpointAddress, c.out);
        printer.answer(kStatusRequest, kStatusReply);
        Bytes reply;
        EXPECT_EQ(Request(kStatusRequest, reply, 1), 1);
        char expected[3][32];
        snprintf(expected[0], sizeof expected[0], "submit %02x 256", c.in);
        snprintf(expected[1], sizeof expected[1], "submit %02x 3", c.out);
        snprintf(expected[2], sizeof expected[2], "submit %02x 1", c.in);
        EXPECT_EQ(Submits(printer),
                  (std::vector<std::string>{expected[0], expected[1], expected[2]}));
        SetClose();
    }
}

// Who holds interface 0 before the SDK claims it, and what the SDK must do about it.
TEST_F(UsbLink, TakesInterfaceZeroFromTheKernelDriverButNotFromAnotherProgram) {
    using Holder = EmulatedUsbPrinter::Holder;
    struct Case {
        const char* what;
        Holder holder;
        int result;
        std::vector<std::string> claimSteps;
    };
    const Case cases[] = {
        {"free", Holder::kNobody, 0, {"disconnect-claim"}},
        {"kernel driver, auto-detach", Holder::kKernelDriver, 0, {"disconnect-claim"}},
        {"kernel driver, explicit detach and second claim",
         Holder::kKernelDriverRefusingClaim,
         0,
         {"disconnect-claim", "detach", "disconnect-claim"}},
        {"another program", Holder::kOtherProgram, 1, {"disconnect-claim"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmulatedUsbPrinter& printer = Printer();
        printer.setHolder(c.holder);
        SetUsbportauto();
        EXPECT_EQ(SetInit(), c.result);
        std::vector<std::string> steps;
        for (const std::string& operation : printer.operations())
            if (operation != "open") steps.push_back(operation);
        EXPECT_EQ(steps, c.claimSteps);
        EXPECT_FALSE(printer.kernelDriverAttached());
        EXPECT_EQ(printer.openFiles(), 1); // kept until SetClose, also when the claim failed
        if (c.result == 0) {
            EXPECT_EQ(PrintString("ok", 1), 0);
        } else {
            EXPECT_EQ(m_DevPort, 0);
            EXPECT_NE(m_usb_handle, nullptr);
            EXPECT_EQ(PrintString("no", 1), 1);
            EXPECT_TRUE(Submits(printer).empty());
        }
        SetClose();
        EXPECT_EQ(m_usb_handle, nullptr);
        EXPECT_TRUE(WaitUntil([&] { return printer.openFiles() == 0; }));
        // A kernel driver taken over gets the interface back on release.
        if (c.holder == Holder::kKernelDriver || c.holder == Holder::kKernelDriverRefusingClaim) {
            EXPECT_TRUE(printer.kernelDriverAttached());
        }
    }
}

TEST_F(UsbLink, WritesEachBufferInOneBulkTransferWithinTheTimeout) {
    EmulatedUsbPrinter& printer = Printer();
    Open();
    const Bytes command{ESC, '@', 0x00, 0xFF, LF};
    EXPECT_EQ(Transmit(command), 0);
    EXPECT_EQ(Transmit({}), 0); // a zero-length transfer
    EXPECT_EQ(printer.received(), command);
    EXPECT_EQ(Submits(printer), (std::vector<std::string>{"submit 01 5", "submit 01 0"}));

    // A printer that takes nothing: the transfer is given up after m_Timeout and fails.
    printer.stallWrites(true);
    m_Timeout = 150;
    auto start = Clock::now();
    EXPECT_EQ(Transmit(command), 1);
    EXPECT_GE(MillisecondsSince(start), 150);
    EXPECT_EQ(Count(printer.operations(), "discard"), 1);
}

TEST_F(UsbLink, ReadsOneReplyAfterDrainingAStaleOne) {
    EmulatedUsbPrinter& printer = Printer();
    Open();
    printer.answer(kStatusRequest, kStatusReply);
    printer.queueReply({0x99, 0x98}); // late reply to an earlier request
    Bytes reply;
    EXPECT_EQ(Request(kStatusRequest, reply, 8), 1);
    EXPECT_EQ(reply, kStatusReply);
    EXPECT_EQ(Submits(printer),
              (std::vector<std::string>{"submit 82 256", "submit 01 3", "submit 82 8"}));

    // Nothing stale: the drain gives up after its 10 ms.
    auto start = Clock::now();
    EXPECT_EQ(Request(kStatusRequest, reply, 1), 1);
    EXPECT_GE(MillisecondsSince(start), 10);
}

TEST_F(UsbLink, ReportsAnEmptyPacketAsZeroAndASilentPrinterAsFailure) {
    EmulatedUsbPrinter& printer = Printer();
    Open();
    const Bytes emptyAnswer{GS, 'r', 1};
    printer.answer(emptyAnswer, {});
    Bytes reply;
    EXPECT_EQ(Request(emptyAnswer, reply, 4), 0);

    m_Timeout = 150;
    auto start = Clock::now();
    EXPECT_EQ(Request(kStatusRequest, reply, 1), -1); // nobody answers this one
    EXPECT_GE(MillisecondsSince(start), 150);
}

TEST_F(UsbLink, GivesUpARequestThatCannotBeSentAfterTwoSeconds) {
    EmulatedUsbPrinter& printer = Printer();
    Open();
    printer.answer(kStatusRequest, kStatusReply);
    printer.stallWrites(true);
    auto start = Clock::now();
    Bytes reply;
    EXPECT_EQ(Request(kStatusRequest, reply, 1), -1);
    EXPECT_GE(MillisecondsSince(start), 2000);
    EXPECT_EQ(Submits(printer).size(), 2u); // no reply is read
}

TEST_F(UsbLink, UnplugWhileIdleClosesTheLinkAndReplugOpensItAgain) {
    EmulatedUsbPrinter& printer = Printer();
    Open();
    printer.unplug();
    ASSERT_TRUE(WaitUntil([] { return LinkPortNow() == 0; }));
    EXPECT_TRUE(WaitUntil([] { return !m_bUsbThread; }));
    EXPECT_TRUE(WaitUntil([&] { return printer.openFiles() == 0; }));
    int callsBefore = BulkCalls();
    EXPECT_EQ(PrintString("lost", 0), 1);
    Bytes reply;
    EXPECT_EQ(Request(kStatusRequest, reply, 1), -1);
    EXPECT_EQ(BulkCalls(), callsBefore); // refused without any USB call

    printer.plug();
    printer.clear();
    ASSERT_EQ(SetInit(), 0);
    EXPECT_EQ(PrintString("back", 0), 0);
    EXPECT_EQ(printer.received(), Concat({TextBytes("back"), {LF}}));
}

// The unplug callback runs while a command holds the API mutex inside a bulk transfer that
// waits for libusb: it must neither wait for that mutex nor close the handle under the
// transfer. The transfer then fails, and its end closes the handle.
TEST_F(UsbLink, UnplugDuringATransferNeverClosesTheHandleUnderItNorWaitsForTheApiMutex) {
    EmulatedUsbPrinter& printer = Printer();
    Open();
    int result = 0;
    const int callsBefore = BulkCalls();
    std::thread command([&] {
        Bytes reply;
        result = Request(kStatusRequest, reply, 4); // nobody answers: the IN transfer waits
    });
    struct Finish { // also when an assertion below gives up early
        std::thread& command;
        EmulatedUsbPrinter& printer;
        ~Finish() {
            if (!command.joinable()) return;
            printer.failPendingUrbs();
            command.join();
        }
    } finish{command, printer};
    ASSERT_TRUE(
        WaitUntil([&] { return BulkCalls() == callsBefore + 3 && printer.waitingUrbs() == 1; }));
    printer.clear();
    int closesBefore = closes;

    printer.unplug(EmulatedUsbPrinter::OnUnplug::kKeepPending);
    ASSERT_TRUE(WaitUntil([] { return LinkPortNow() == 0; })); // the callback has run
    EXPECT_EQ(pthread_mutex_trylock(&mutex_lock), EBUSY);      // the command still holds it
    EXPECT_EQ(RunningTransfers(), 1);                          // ... inside its transfer
    EXPECT_EQ(closes, closesBefore);                           // which still has its handle
    EXPECT_EQ(m_usb_handle, nullptr);

    printer.failPendingUrbs(); // what the kernel does to the URBs of a departed device
    command.join();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(Count(printer.operations(), "discard"), 0); // it ended by the unplug, not a timeout
    EXPECT_EQ(closes, closesBefore + 1);
    EXPECT_EQ(closesDuringTransfer, 0);
    EXPECT_EQ(PrintString("x", 1), 1);
    SetClose();
    EXPECT_EQ(closes, closesBefore + 1);
}

TEST_F(UsbLink, SetCloseWakesTheWaitingEventThreadAndLeavesNoThreadBehind) {
    EmulatedUsbPrinter& printer = Printer();
    Open();
    EXPECT_TRUE(m_bUsbThread);
    EXPECT_EQ(ThreadsNamed(kEventThread), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the thread is waiting now
    auto start = Clock::now();
    EXPECT_EQ(SetClose(), 0);
    EXPECT_LT(MillisecondsSince(start), 2000); // libusb's own wait would be 60 s
    EXPECT_FALSE(m_threadUSB.joinable());
    EXPECT_EQ(m_ctx, nullptr);
    EXPECT_EQ(m_DevPort, 0);
    EXPECT_EQ(ThreadsNamed(kEventThread), 0); // joined, not merely told to stop
    EXPECT_TRUE(WaitUntil([&] { return printer.openFiles() == 0; }));
    EXPECT_EQ(SetClose(), 0); // closing a closed link does nothing
}

TEST_F(UsbLink, SetInitTwiceClosesTheFirstLinkAndOpensAnew) {
    EmulatedUsbPrinter& printer = Printer();
    const int initsBefore = inits;
    const int exitsBefore = exits;
    const int closesBefore = closes;
    Open();
    ASSERT_EQ(SetInit(), 0);
    EXPECT_EQ(inits - initsBefore, 2);
    EXPECT_EQ(exits - exitsBefore, 1); // the first context was ended
    EXPECT_EQ(ThreadsNamed(kEventThread), 1);
    EXPECT_EQ(closes - closesBefore, 1); // the first handle, released first
    EXPECT_EQ(Count(printer.operations(), "release"), 1);
    EXPECT_TRUE(WaitUntil([&] { return printer.openFiles() == 1; }));
    EXPECT_EQ(PrintString("again", 1), 0);
    EXPECT_EQ(printer.received(), TextBytes("again"));
}

TEST_F(UsbLink, AnswersStatusQueriesOverUsb) {
    EmulatedUsbPrinter& printer = Printer();
    Open();
    printer.answer(kStatusRequest, kStatusReply);
    printer.answer({DLE, EOT, 0x04}, {0x12});
    Bytes reply;
    EXPECT_EQ(Request(kStatusRequest, reply, 1), 1);
    EXPECT_EQ(reply, kStatusReply);
    EXPECT_EQ(Request({DLE, EOT, 0x04}, reply, 1), 1);
    EXPECT_EQ(reply, Bytes{0x12});
}

// The whole state: a stale reply drained without waiting, the four requests in one transfer,
// replies read until all four are in; a printer that answers nothing costs the reply budget.
TEST_F(UsbLink, ReadsThePrinterStateInOneExchange) {
    EmulatedUsbPrinter& printer = Printer();
    Open();
    const Bytes fourRequests = {DLE, EOT, 1, DLE, EOT, 2, DLE, EOT, 3, DLE, EOT, 4};
    printer.answer(fourRequests, {0x16, 0x12, 0x12, 0x72});
    printer.queueReply({0x1E, 0x16}); // late reply to an earlier request
    OrvelPrinterState state;
    EXPECT_EQ(GetPrinterState(&state), 0);
    EXPECT_EQ(Hex(Bytes(state.reply, state.reply + 4)), "16 12 12 72");
    EXPECT_EQ(state.online, 1);
    EXPECT_EQ(state.paperEnd, 1);
    const std::vector<std::string> submits = Submits(printer);
    ASSERT_GE(submits.size(), 3u);
    EXPECT_EQ(submits[0], "submit 82 256");
    EXPECT_EQ(std::count(submits.begin(), submits.end(), "submit 01 12"), 1);

    SetClose();
    EmulatedUsbPrinter& silent = Printer();
    Open();
    m_Timeout = 150;
    auto start = Clock::now();
    EXPECT_EQ(GetPrinterState(&state), 1);
    EXPECT_GE(MillisecondsSince(start), 150);
    EXPECT_EQ(silent.received(), fourRequests);
}

// Without the watcher the link stays open; after an unplug every transfer fails until SetClose.
TEST_F(UsbLink, ReportsAFailedHotplugRegistrationAndWorksUnwatched) {
    EmulatedUsbPrinter& printer = Printer();
    refuseHotplug = true;
    SetUsbportauto();
    testing::internal::CaptureStdout();
    int opened = SetInit();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error to register usb left callback\n");
    ASSERT_EQ(opened, 0);
    EXPECT_EQ(m_DevPort, 1);
    EXPECT_FALSE(m_bUsbThread);
    EXPECT_EQ(ThreadsNamed(kEventThread), 0);
    EXPECT_EQ(PrintString("unwatched", 1), 0);

    printer.unplug();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(m_DevPort, 1);
    EXPECT_EQ(PrintString("gone", 1), 1);
    SetClose();
    EXPECT_EQ(m_DevPort, 0);
    EXPECT_EQ(m_usb_handle, nullptr);
}
