/*
 * Shows on standard error how much of a job is sent and how long is left. Advance adds up the
 * bytes and decides whether a redraw is due; Draw then writes the whole line over the old one. No
 * timer runs, so the bar moves only when a piece is reported.
 */
#include "progress.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr int kBarWidth = 30;

std::chrono::milliseconds IntervalSetting(int fallback) {
    const char* text = std::getenv("ORVEL_PRINT_PROGRESS_MS");
    // A value not starting with a digit gives the fallback; "250ms" reads as 250.
    if (text == nullptr || *text < '0' || *text > '9') return std::chrono::milliseconds(fallback);
    return std::chrono::milliseconds(std::min(std::atol(text), 60000L));
}

std::string Size(size_t bytes) {
    char text[32];
    if (bytes < 1024)
        std::snprintf(text, sizeof text, "%zu B", bytes);
    else if (bytes < 1024 * 1024)
        std::snprintf(text, sizeof text, "%.1f KiB", double(bytes) / 1024);
    else
        std::snprintf(text, sizeof text, "%.1f MiB", double(bytes) / (1024 * 1024));
    return text;
}

void WriteAll(const std::string& text) {
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(2, text.data() + written, text.size() - written);
        if (n <= 0) return; // a terminal that is gone: the job goes on without a bar
        written += size_t(n);
    }
}

// Mirrors shown_ for the signal handler, which has no Progress object to ask.
volatile sig_atomic_t barShown = 0;

} // namespace

void ClearProgressBarNow() {
    if (!barShown) return;
    const ssize_t ignored = write(2, "\r\x1b[K", 4);
    (void)ignored;
}

Progress::Progress(size_t total)
    : total_(total), terminal_(isatty(2) == 1), delay_(IntervalSetting(500)),
      interval_(IntervalSetting(200)), start_(Clock::now()) {}

Progress::~Progress() {
    Clear();
}

void Progress::Advance(size_t count) {
    // Text without a final line feed counts one byte too many; the cap keeps the dots' count in
    // Draw from going negative.
    done_ = std::min(total_, done_ + count);
    if (!terminal_) return;
    const Clock::time_point now = Clock::now();
    if (shown_ ? now - lastDrawn_ >= interval_ : now - start_ >= delay_) Draw();
}

void Progress::Draw() {
    const double part = total_ == 0 ? 1.0 : double(done_) / double(total_);
    const int filled = int(part * kBarWidth);
    std::string bar = "\r[" + std::string(size_t(filled), '#') +
                      std::string(size_t(kBarWidth - filled), '.') + "]";
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    char left[32] = "";
    // The first second mostly fills the link's buffers: too early for an estimate.
    if (done_ < total_ && (done_ == 0 || seconds < 1.0)) {
        std::snprintf(left, sizeof left, "   --:-- left");
    } else if (done_ < total_) {
        // Assumes the average rate so far: 16 of 64 KiB in 10 s leaves 30 s, shown as 0:30.
        const long remaining = long(seconds * double(total_ - done_) / double(done_) + 0.5);
        std::snprintf(left, sizeof left, "   %ld:%02ld left", remaining / 60, remaining % 60);
    }
    char line[160];
    // The closing erase removes what a longer earlier line left behind.
    std::snprintf(line, sizeof line, "%s %3d%%   %s of %s%s\x1b[K", bar.c_str(), int(part * 100),
                  Size(done_).c_str(), Size(total_).c_str(), left);
    WriteAll(line);
    shown_ = true;
    barShown = 1;
    lastDrawn_ = Clock::now();
}

// A job that ended before its first draw writes nothing here.
void Progress::Clear() {
    barShown = 0;
    if (shown_) WriteAll("\r\x1b[K");
    shown_ = false;
}
