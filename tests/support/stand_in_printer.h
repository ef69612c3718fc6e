// A stand-in printer on a pseudo-terminal. The SDK opens path() as its serial port (kind 1)
// or device file (kind 2); the master side records every byte that arrives and answers the
// requests a test configures, at once or late, or stays silent, stops reading, or vanishes.
#ifndef ORVEL_TESTS_STAND_IN_PRINTER_H
#define ORVEL_TESTS_STAND_IN_PRINTER_H

#include "escpos_bytes.h"
#include "reply_rules.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Raw: every byte passes unchanged before the SDK opens the slave. AsNew: the line discipline
// a new pseudo-terminal has (ONLCR, ICRNL, IXON, ECHO, ...), as a real terminal device has.
enum class PtyLine { Raw, AsNew };

class StandInPrinter : public AnsweringStandIn {
  public:
    explicit StandInPrinter(PtyLine line = PtyLine::Raw);
    ~StandInPrinter();
    StandInPrinter(const StandInPrinter&) = delete;
    StandInPrinter& operator=(const StandInPrinter&) = delete;

    // The slave path to hand to SetDevname.
    const std::string& path() const { return path_; }

    // Every byte received so far, in order.
    Bytes received() const;
    // Waits until at least count bytes have arrived; false on timeout.
    bool waitForBytes(size_t count, int timeoutMs = 5000) const;
    // Forgets what was received so far (answers stay configured).
    void clear();

    // answer, answerOnce, silence and requestCount come from AnsweringStandIn.

    // Stops taking bytes off the line (paper out): once the pty's buffer is full, the SDK's
    // writes make no progress. resumeReading takes them again.
    void stopReading();
    void resumeReading();

    // Closes the master side now: the SDK's writes then fail with EIO.
    void vanish();
    // Closes the master side as soon as count bytes in all have arrived.
    void vanishAfter(size_t count);

  private:
    void run();
    void sendDueReplies(long long nowMs);
    void closeMaster();

    int master_ = -1;
    int keeper_ = -1; // a slave descriptor of our own, so the master never sees a hang-up
    int wake_[2] = {-1, -1};
    std::string path_;
    mutable std::condition_variable arrived_;
    Bytes received_;
    size_t vanishAfter_ = 0;
    bool vanishNow_ = false;
    bool reading_ = true;
    bool stop_ = false;
    std::thread reader_;
};

#endif
