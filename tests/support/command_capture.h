// What one SDK command call sent to the stand-in printer. After the call a marker goes out
// through the SDK's own raw transfer: the bytes that arrived before the marker are the
// call's, so a call that sends nothing is seen as exactly that, without sleeping. The
// marker can only be sent when the call left the API mutex free.
#ifndef ORVEL_TESTS_COMMAND_CAPTURE_H
#define ORVEL_TESTS_COMMAND_CAPTURE_H

#include "connection/link_state.h"
#include "orvelprintsdk.h"
#include "stand_in_printer.h"

#include <algorithm>
#include <functional>
#include <string>

#include <gtest/gtest.h>

struct Sent {
    int result = -1;
    Bytes bytes;
};

// One row of a command table: the call, what it must send and return.
struct CommandCase {
    std::string name;
    std::function<int()> call;
    Bytes expected;
    int result = 0;
};

inline bool ApiMutexFree() {
    if (pthread_mutex_trylock(&mutex_lock) != 0) return false;
    pthread_mutex_unlock(&mutex_lock);
    return true;
}

inline Sent Capture(StandInPrinter& printer, const std::function<int()>& call) {
    static const Bytes kMarker{0xC0, 0xFF, 0xEE, 0x5A, 0xA5};
    printer.clear();
    Sent sent;
    sent.result = call();
    if (!ApiMutexFree()) {
        ADD_FAILURE() << "the call left the API mutex locked";
        return sent;
    }
    PrintTransmit(reinterpret_cast<char*>(const_cast<uint8_t*>(kMarker.data())),
                  static_cast<int>(kMarker.size()));
    auto endsWithMarker = [&](const Bytes& got) {
        return got.size() >= kMarker.size() &&
               std::equal(kMarker.begin(), kMarker.end(), got.end() - kMarker.size());
    };
    Bytes got = printer.received();
    while (!endsWithMarker(got) && printer.waitForBytes(got.size() + 1))
        got = printer.received();
    if (!endsWithMarker(got)) {
        ADD_FAILURE() << "the marker never arrived; received " << Hex(got);
        sent.bytes = got;
        return sent;
    }
    sent.bytes.assign(got.begin(), got.end() - kMarker.size());
    return sent;
}

// Runs every row on an open link and reports each mismatch by row name.
inline void ExpectCases(StandInPrinter& printer, const std::vector<CommandCase>& cases) {
    for (const CommandCase& row : cases) {
        Sent sent = Capture(printer, row.call);
        EXPECT_EQ(Hex(sent.bytes), Hex(row.expected)) << row.name;
        EXPECT_EQ(sent.result, row.result) << row.name;
    }
}

#endif
