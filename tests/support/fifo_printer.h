// A printer that is a FIFO the test reads itself, never more than asked and without waiting:
// its pipe holds one page, so a writer is at most 4096 bytes ahead of what has been taken, and
// one that is not read stays blocked, however busy the machine is (unlike a pseudo-terminal,
// whose buffers the kernel moves along later).
#ifndef ORVEL_TESTS_FIFO_PRINTER_H
#define ORVEL_TESTS_FIFO_PRINTER_H

#include "escpos_bytes.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class FifoPrinter {
  public:
    // Makes the FIFO at path and opens its reading end.
    explicit FifoPrinter(const std::string& path) : path_(path) {
        if (mkfifo(path.c_str(), 0600) != 0) return;
        fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0 && fcntl(fd_, F_SETPIPE_SZ, 4096) < 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~FifoPrinter() {
        if (fd_ >= 0) close(fd_);
    }
    FifoPrinter(const FifoPrinter&) = delete;
    FifoPrinter& operator=(const FifoPrinter&) = delete;

    bool ready() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }
    // Takes what the pipe holds until limit bytes in all have come; whether they have.
    bool TakeUpTo(size_t limit) {
        while (received_.size() < limit) {
            uint8_t buffer[4096];
            const ssize_t got =
                read(fd_, buffer, std::min(sizeof buffer, limit - received_.size()));
            if (got <= 0) break; // empty (EAGAIN), or no writer and empty (0)
            received_.insert(received_.end(), buffer, buffer + got);
        }
        return received_.size() >= limit;
    }
    void TakeAll() { TakeUpTo(SIZE_MAX); }
    // Everything taken so far, in order.
    const Bytes& received() const { return received_; }

  private:
    std::string path_;
    int fd_ = -1;
    Bytes received_;
};

#endif
