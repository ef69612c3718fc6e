/*
 * Plays a device on the master side of a pseudo-terminal, with one background thread that reads
 * the line, records the bytes and sends the replies rules_ has due. The methods that stop, resume
 * or end the line set state under mutex_, then write a byte to the wake_ pipe so that the thread
 * leaves poll and acts on it. In return the thread signals arrived_ when bytes were added or the
 * master was closed. It must be joined before the descriptors it polls are closed.
 */
#include "stand_in_printer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

StandInPrinter::StandInPrinter(PtyLine line) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("cannot open a pseudo-terminal");
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) throw std::runtime_error("ptsname failed");
    path_ = name;
    // A new pty is not raw (ONLCR, ICRNL): make it raw before the SDK opens the slave.
    if (line == PtyLine::Raw) {
        termios raw{};
        // The settings belong to the pair, so changing them through the master works before any
        // slave is open.
        tcgetattr(master_, &raw);
        cfmakeraw(&raw);
        tcsetattr(master_, TCSANOW, &raw);
    }
    keeper_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (keeper_ < 0 || pipe2(wake_, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot open the slave side");
    // Started last, because run() uses master_ and wake_ at once.
    reader_ = std::thread([this] { run(); });
}

StandInPrinter::~StandInPrinter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    char byte = 0;
    ssize_t ignored = write(wake_[1], &byte, 1);
    (void)ignored;
    reader_.join();
    closeMaster();
    close(keeper_);
    close(wake_[0]);
    close(wake_[1]);
}

Bytes StandInPrinter::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

bool StandInPrinter::waitForBytes(size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before any waiting, so bytes that came earlier count. The total runs
    // from the last clear().
    return arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return received_.size() >= count; });
}

void StandInPrinter::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.clear();
    // Matching goes back to offset 0 along with the emptied buffer; an old offset would lie past
    // its end.
    rules_.restartAt(0);
}

void StandInPrinter::stopReading() {
    std::lock_guard<std::mutex> lock(mutex_);
    reading_ = false;
    char byte = 0;
    ssize_t ignored = write(wake_[1], &byte, 1);
    (void)ignored;
}

void StandInPrinter::resumeReading() {
    std::lock_guard<std::mutex> lock(mutex_);
    reading_ = true;
    char byte = 0;
    ssize_t ignored = write(wake_[1], &byte, 1);
    (void)ignored;
}

void StandInPrinter::vanish() {
    // The reader thread closes the master itself: a descriptor closed while another thread
    // polls it stays alive until that poll returns.
    std::unique_lock<std::mutex> lock(mutex_);
    vanishNow_ = true;
    char byte = 0;
    ssize_t ignored = write(wake_[1], &byte, 1);
    (void)ignored;
    // The wait releases mutex_, which run() needs to close the master. If it is closed already,
    // this returns at once.
    arrived_.wait(lock, [&] { return master_ < 0; });
}

void StandInPrinter::vanishAfter(size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    vanishAfter_ = count;
    // With enough bytes already here, no further read may come to trigger the close, so the flag
    // does it.
    if (received_.size() >= count) vanishNow_ = true;
    char byte = 0;
    ssize_t ignored = write(wake_[1], &byte, 1);
    (void)ignored;
}

void StandInPrinter::closeMaster() {
    if (master_ >= 0) close(master_);
    // The value -1 marks the line as gone: vanish() waits for it, and run() and sendDueReplies()
    // test it.
    master_ = -1;
}

void StandInPrinter::sendDueReplies(long long nowMs) {
    rules_.takeDue(nowMs, [&](int, const Bytes& reply) {
        if (master_ < 0) return;
        ssize_t ignored = write(master_, reply.data(), reply.size());
        (void)ignored;
    });
}

void StandInPrinter::run() {
    uint8_t buffer[4096];
    for (;;) {
        int timeoutMs;
        int masterFd;
        bool reading;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_) return;
            // Copied under the lock because poll runs without it, and the state can change
            // meanwhile.
            masterFd = master_;
            reading = reading_;
            timeoutMs = rules_.msUntilDue(SteadyNowMs(), 50);
        }
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {masterFd, POLLIN, 0}};
        // With reading off or the master closed, only the pipe is polled. fds[1].revents then
        // keeps its initial 0, so the read below is skipped.
        poll(fds, masterFd >= 0 && reading ? 2 : 1, timeoutMs);
        if (fds[0].revents & POLLIN) {
            char drain[16];
            ssize_t ignored = read(wake_[0], drain, sizeof drain);
            (void)ignored;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return;
        if (vanishNow_) {
            closeMaster();
            arrived_.notify_all();
        }
        if (master_ >= 0 && masterFd == master_ && (fds[1].revents & POLLIN)) {
            ssize_t got = read(master_, buffer, sizeof buffer);
            if (got > 0) {
                size_t room = got;
                // Bytes past the limit are dropped. With a limit of 10, 8 bytes held and 5 just
                // read, room becomes 10 - 8 = 2.
                if (vanishAfter_ > 0 && received_.size() + room >= vanishAfter_)
                    room = vanishAfter_ - std::min(vanishAfter_, received_.size());
                received_.insert(received_.end(), buffer, buffer + room);
                rules_.match(received_, SteadyNowMs(), 0);
                if (vanishAfter_ > 0 && received_.size() >= vanishAfter_) closeMaster();
                arrived_.notify_all();
            }
        }
        // Runs on every pass, also after a poll timeout, so a late reply needs no new input to go
        // out.
        sendDueReplies(SteadyNowMs());
    }
}
