// How orvel-print sends a command in pieces, against a stand-in PrintTransmit that takes pieces
// whole, fails one after taking part of it (a link that still takes bytes afterwards, or one
// that is gone), and a stop asked for after a given piece: whatever happens, the printer is
// left outside the command.
#include "command_sending.h"

#include "escpos_bytes.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

struct StandIn {
    Bytes taken;
    int pieces = 0;            // calls so far
    int failAt = -1;           // this call (from 0) fails...
    size_t takenOfFailing = 0; // ...having taken this many of its bytes
    bool goneAfterFailing = false;
    int stopAfter = -1; // a stop is asked for once this many calls have returned
};
StandIn printer;

} // namespace

extern "C" int PrintTransmit(char* data, int size) {
    const int call = printer.pieces++;
    size_t count = size_t(size);
    int result = 0;
    if (call == printer.failAt) {
        count = std::min(count, printer.takenOfFailing);
        result = 1;
    } else if (printer.failAt >= 0 && call > printer.failAt && printer.goneAfterFailing) {
        count = 0;
        result = 1;
    }
    printer.taken.insert(printer.taken.end(), data, data + count);
    return result;
}

bool StopRequested() {
    return printer.stopAfter >= 0 && printer.pieces >= printer.stopAfter;
}

namespace {

// A raster band as the picture subcommand builds it: black rows of 72 bytes.
Bytes Band(int rows) {
    return GsV0(72, rows, Bytes(size_t(rows) * 72, 0xFF));
}

Bytes Zeros(size_t count) {
    return Bytes(count, 0x00);
}

Bytes Prefix(const Bytes& bytes, size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + long(count));
}

TEST(OrvelPrintCommandSending, EveryCommandIsLeftComplete) {
    const Bytes band = Band(100); // 7208 bytes: 15 pieces, the last of 40
    struct Row {
        const char* name;
        int failAt;
        size_t takenOfFailing;
        bool goneAfterFailing;
        int stopAfter;
        bool result;
        Bytes expected;
    } rows[] = {
        // 1: taken whole.
        {"sent", -1, 0, false, -1, true, band},
        // 2-3: stopped after the first and the third piece: the rest of the band goes white.
        {"stopped after one piece", -1, 0, false, 1, true,
         Concat({Prefix(band, 512), Zeros(band.size() - 512)})},
        {"stopped after three", -1, 0, false, 3, true,
         Concat({Prefix(band, 1536), Zeros(band.size() - 1536)})},
        // 4: a stop before the first piece sends nothing at all.
        {"stopped before it began", -1, 0, false, 0, true, {}},
        // 5-6: the fourth piece fails having taken none or 100 of its bytes; the link still
        // takes bytes: zeros from that piece's start to the end, the printer reading 100 of
        // them past the command's end as NULs.
        {"a piece fails, none of it taken", 3, 0, false, -1, false,
         Concat({Prefix(band, 1536), Zeros(band.size() - 1536)})},
        {"a piece fails, part of it taken", 3, 100, false, -1, false,
         Concat({Prefix(band, 1536 + 100), Zeros(band.size() - 1536)})},
        // 7: the link is gone after the failure: one attempt at the zeros, then it gives up.
        {"the link gone", 3, 100, true, -1, false, Prefix(band, 1536 + 100)},
    };
    SetStalledAfter(std::chrono::seconds(10));
    for (const Row& row : rows) {
        printer = StandIn{};
        printer.failAt = row.failAt;
        printer.takenOfFailing = row.takenOfFailing;
        printer.goneAfterFailing = row.goneAfterFailing;
        printer.stopAfter = row.stopAfter;
        EXPECT_EQ(SendCommand(band.data(), band.size(), nullptr), row.result) << row.name;
        EXPECT_EQ(printer.taken, row.expected)
            << row.name << ": " << printer.taken.size() << " bytes";
        EXPECT_LE(printer.pieces, int(band.size() / 512 + 2)) << row.name;
    }
}

// The user's bytes (raw) are no command of the tool's: a stop ends them at a piece boundary and
// a failure adds nothing.
TEST(OrvelPrintCommandSending, AStreamStopsAtAPieceBoundary) {
    const Bytes bytes = Band(100);
    printer = StandIn{};
    printer.stopAfter = 2;
    EXPECT_TRUE(SendStream(bytes.data(), bytes.size(), nullptr));
    EXPECT_EQ(printer.taken, Prefix(bytes, 1024));
    printer = StandIn{};
    printer.failAt = 1;
    printer.takenOfFailing = 10;
    EXPECT_FALSE(SendStream(bytes.data(), bytes.size(), nullptr));
    EXPECT_EQ(printer.taken, Prefix(bytes, 512 + 10));
}

// An SDK command function that failed may have left its command in part: as many zeros as the
// longest it sends follow; one that succeeded needs nothing.
TEST(OrvelPrintCommandSending, AFailedSdkCommandIsFollowedByZeros) {
    printer = StandIn{};
    SetStalledAfter(std::chrono::seconds(10));
    EXPECT_TRUE(CompleteSdkCommand([] { return 0; }, 256));
    EXPECT_TRUE(printer.taken.empty());
    EXPECT_FALSE(CompleteSdkCommand([] { return 1; }, 1300));
    EXPECT_EQ(printer.taken, Zeros(1300));
}

// A write that failed only after the stall bound met a link that takes nothing: zeros would wait
// out the bound a second time, so none are sent (every failure counts as a stall here).
TEST(OrvelPrintCommandSending, AStalledLinkGetsNoZeros) {
    SetStalledAfter(std::chrono::milliseconds(0));
    const Bytes band = Band(100);
    printer = StandIn{};
    printer.failAt = 3;
    EXPECT_FALSE(SendCommand(band.data(), band.size(), nullptr));
    EXPECT_EQ(printer.taken, Prefix(band, 1536));
    printer = StandIn{};
    EXPECT_FALSE(CompleteSdkCommand([] { return 1; }, 1300));
    EXPECT_TRUE(printer.taken.empty());
    SetStalledAfter(std::chrono::seconds(10));
}

} // namespace
