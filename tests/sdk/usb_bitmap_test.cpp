// Pictures over the USB link against the emulated printer: PrintDiskbmpfile's 384-row bands, each
// its own GS v 0 command in its own bulk transfer, and SetNvbmp's 1024-byte pieces with a pause
// after each. The SDK's bulk transfers resolve to the wrapper below (the binary exports it),
// which logs each OUT transfer and can fail a chosen one.
#include "bitmap_bands.h"
#include "connection/link_state.h"
#include "image_fixtures.h"
#include "orvelprintsdk.h"
#include "test_files.h"
#include "usb_emulated_printer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <dlfcn.h>
#include <libusb.h>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

struct OutTransfer {
    int length;
    Clock::time_point start;
};

std::mutex logLock;
std::vector<OutTransfer> outTransfers;
int failOutTransfer = 0; // the n-th OUT transfer (counted from 1) fails without reaching the bus

std::vector<OutTransfer> OutTransfers() {
    std::lock_guard<std::mutex> lock(logLock);
    return outTransfers;
}

std::vector<int> OutLengths() {
    std::vector<int> lengths;
    for (const OutTransfer& transfer : OutTransfers())
        lengths.push_back(transfer.length);
    return lengths;
}

void ResetOutLog(int failing = 0) {
    std::lock_guard<std::mutex> lock(logLock);
    outTransfers.clear();
    failOutTransfer = failing;
}

} // namespace

extern "C" int libusb_bulk_transfer(libusb_device_handle* handle, unsigned char endpoint,
                                    unsigned char* data, int length, int* transferred,
                                    unsigned int timeout) {
    static auto real =
        reinterpret_cast<decltype(&libusb_bulk_transfer)>(dlsym(RTLD_NEXT, "libusb_bulk_transfer"));
    if ((endpoint & LIBUSB_ENDPOINT_IN) == 0) {
        std::lock_guard<std::mutex> lock(logLock);
        outTransfers.push_back({length, Clock::now()});
        if (static_cast<int>(outTransfers.size()) == failOutTransfer) {
            *transferred = 0;
            return LIBUSB_ERROR_IO;
        }
    }
    return real(handle, endpoint, data, length, transferred, timeout);
}

namespace {

long long MillisecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

Bytes Slice(const Bytes& bytes, size_t from, size_t to) {
    return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to));
}

class UsbLinkBitmaps : public testing::Test {
  protected:
    void SetUp() override {
        SetUsbportauto();
        ASSERT_EQ(SetInit(), 0);
        ResetOutLog();
    }
    void TearDown() override { SetClose(); } // before the printer goes

    std::string write(const std::string& name, const Bytes& content) {
        WriteFileBytes(dir_.file(name), content);
        return dir_.file(name);
    }
    // What the printer got after the last write the SDK made (all transfers are synchronous).
    Bytes received() const { return printer_.received(); }

    EmulatedUsbPrinter printer_;
    TempDir dir_;
};

// Band starts r = 0, 384, 768, ... while r < H; each band y = min(384, H - r).
TEST_F(UsbLinkBitmaps, PrintDiskbmpfileSendsEach384RowBandAsItsOwnCommandAndTransfer) {
    struct Case {
        int height;
        std::vector<int> bands;
        int rowBytes;
    };
    // The last one has full 576-dot rows: bands of 27656 and 1160 bytes.
    const Case cases[] = {
        {1, {1}, 4},         {383, {383}, 4},         {384, {384}, 4},      {385, {384, 1}, 4},
        {400, {384, 16}, 4}, {769, {384, 384, 1}, 4}, {400, {384, 16}, 72},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " rows of " << c.rowBytes << " bytes");
        std::string path = write("rows.bmp", NumberedRowsBmp(c.height, c.rowBytes));
        printer_.clear();
        ResetOutLog();
        EXPECT_EQ(PrintDiskbmpfile(path.c_str()), 0);
        std::vector<int> lengths;
        for (int rows : c.bands)
            lengths.push_back(8 + rows * c.rowBytes);
        EXPECT_EQ(OutLengths(), lengths);
        EXPECT_EQ(Hex(received()), Hex(NumberedRowsBands(c.bands, c.rowBytes)));
    }
}

// The first failed band ends the sending with result 1: nothing after it is tried.
TEST_F(UsbLinkBitmaps, PrintDiskbmpfileStopsAtTheFirstFailedBand) {
    std::string path = write("rows.bmp", NumberedRowsBmp(800)); // bands 384, 384, 32
    const Bytes bands[] = {NumberedRowsBand(0, 384), NumberedRowsBand(384, 384),
                           NumberedRowsBand(768, 32)};
    struct Case {
        int failing; // 0: none
        int result;
        int tried;
        Bytes received;
    };
    const Case cases[] = {
        {1, 1, 1, {}},
        {2, 1, 2, bands[0]},
        {3, 1, 3, Concat({bands[0], bands[1]})},
        {0, 0, 3, Concat({bands[0], bands[1], bands[2]})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        printer_.clear();
        ResetOutLog(c.failing);
        EXPECT_EQ(PrintDiskbmpfile(path.c_str()), c.result);
        EXPECT_EQ(OutTransfers().size(), static_cast<size_t>(c.tried));
        EXPECT_EQ(Hex(received()), Hex(c.received));
    }
    // A refused file sends nothing at all.
    printer_.clear();
    ResetOutLog();
    EXPECT_EQ(PrintDiskbmpfile(write("short.bmp", Bytes(53, 0x42)).c_str()), 1);
    EXPECT_TRUE(OutTransfers().empty());
}

// PrintPictureFile streams the same 384-row bands, one bulk transfer each, and stops at the
// first band the printer does not take; a picture it refuses sends nothing.
TEST_F(UsbLinkBitmaps, PrintPictureFileStreamsTheSameBandsAndStopsAtAFailedOne) {
    std::string path = write("rows.bmp", NumberedRowsBmp(800));
    const Bytes bands[] = {NumberedRowsBand(0, 384), NumberedRowsBand(384, 384),
                           NumberedRowsBand(768, 32)};
    struct Case {
        int failing; // 0: none
        int result;
        int tried;
        Bytes received;
    };
    const Case cases[] = {
        {0, 0, 3, Concat({bands[0], bands[1], bands[2]})},
        {1, 1, 1, {}},
        {2, 1, 2, bands[0]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        printer_.clear();
        ResetOutLog(c.failing);
        EXPECT_EQ(PrintPictureFile(path.c_str(), 0, 0), c.result);
        EXPECT_EQ(OutTransfers().size(), static_cast<size_t>(c.tried));
        EXPECT_EQ(Hex(received()), Hex(c.received));
    }
    printer_.clear();
    ResetOutLog();
    EXPECT_LT(PrintPictureFile(write("short.bmp", Bytes(53, 0x42)).c_str(), 0, 0), 0);
    EXPECT_TRUE(OutTransfers().empty());
}

// 128 x 136 dots: 16 bytes x 17 units, 2176 column bytes; 3 + 4 + 2176 = 2183 bytes in all,
// so pieces of 1024, 1024 and 135 bytes. Each piece is followed by a 144 ms pause, the last
// too, also after a failed piece; the result is that of the last piece.
TEST_F(UsbLinkBitmaps, SetNvbmpSends1024BytePiecesEachFollowedByAPause) {
    Bytes stored;
    for (int row = 0; row < 136; ++row)
        for (int byte = 0; byte < 16; ++byte)
            stored.push_back(uint8_t(row * 7 + byte * 13));
    std::string path = write("nv.bmp", MakeBmp(128, 136, 1, kLightFirstPalette, stored));
    Bytes columns(65536, 0);
    int widthBytes = 0, heightUnits = 0;
    ASSERT_EQ(GetBMPBuffer(path.data(), &widthBytes, &heightUnits, columns.data()), 2176);
    columns.resize(2176);
    const Bytes command = Concat({{FS, 0x71, 0x01, 0x10, 0x00, 0x11, 0x00}, columns});
    ASSERT_EQ(command.size(), 2183u);

    struct Case {
        int failing; // 0: none
        int result;
        Bytes received;
    };
    const Case cases[] = {
        {0, 0, command},
        {1, 0, Slice(command, 1024, 2183)}, // the sending goes on after a failed piece
        {3, 1, Slice(command, 0, 2048)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        printer_.clear();
        ResetOutLog(c.failing);
        EXPECT_EQ(SetNvbmp(1, path.c_str()), c.result);
        const Clock::time_point end = Clock::now();
        EXPECT_EQ(OutLengths(), (std::vector<int>{1024, 1024, 135}));
        EXPECT_EQ(Hex(received()), Hex(c.received));
        std::vector<OutTransfer> pieces = OutTransfers();
        if (pieces.size() != 3) continue;
        EXPECT_GE(MillisecondsBetween(pieces[0].start, pieces[1].start), 144);
        EXPECT_GE(MillisecondsBetween(pieces[1].start, pieces[2].start), 144);
        EXPECT_GE(MillisecondsBetween(pieces[2].start, end), 144);
    }
}

} // namespace
