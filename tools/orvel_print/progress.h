// The progress bar of long jobs, on standard error when it is a terminal and nowhere else:
//   [#############.................]  43%   27.5 KiB of 64.0 KiB   0:41 left
// drawn once the job has run for half a second, redrawn at most five times a second, and
// cleared when the job ends, also when a signal ends it (ClearProgressBarNow). ORVEL_PRINT_
// PROGRESS_MS sets both times (0: draw at every piece).
#ifndef ORVEL_PRINT_PROGRESS_H
#define ORVEL_PRINT_PROGRESS_H

#include <chrono>
#include <cstddef>

class Progress {
  public:
    explicit Progress(size_t total);
    ~Progress(); // clears the bar
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // count more bytes have been sent.
    void Advance(size_t count);

  private:
    void Draw();
    void Clear();

    using Clock = std::chrono::steady_clock;
    size_t total_;
    size_t done_ = 0;
    bool shown_ = false;
    bool terminal_;
    std::chrono::milliseconds delay_, interval_;
    Clock::time_point start_, lastDrawn_;
};

// Erases the bar from the terminal when one is drawn; async-signal-safe, for a signal handler
// about to write a line or end the tool. The next Advance draws it again.
void ClearProgressBarNow();

#endif
