/*
 * Moves bytes between a pseudo-terminal's master side and a VirtualPrinter. Start opens the
 * descriptors and launches a thread running Serve, which polls the master and a wake pipe, feeds
 * what arrives to the printer and writes the replies back. One mutex guards the printer and the
 * received count, so other threads reach them through WithPrinter, WaitForBytes and bytesReceived.
 * Stop ends the thread through the pipe. FeedCaptureFile needs no terminal and drives a printer
 * directly.
 */
#include "pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

PtyPrinterServer::PtyPrinterServer(VirtualPrinter* printer) : printer_(printer) {}

PtyPrinterServer::~PtyPrinterServer() {
    Stop();
}

bool PtyPrinterServer::Start(std::string* error) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        *error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        // The message is built before this call because closing descriptors may change errno.
        Stop();
        return false;
    }
    // Every byte value must pass unchanged both ways.
    termios raw{};
    tcgetattr(master_, &raw);
    cfmakeraw(&raw);
    tcsetattr(master_, TCSANOW, &raw);
    const char* name = ptsname(master_);
    path_ = name ? name : "";
    keeper_ = path_.empty() ? -1 : open(path_.c_str(), O_RDWR | O_NOCTTY);
    if (keeper_ < 0 || pipe(wake_) != 0) {
        *error = std::string("cannot open the terminal's slave side: ") + std::strerror(errno);
        Stop();
        return false;
    }
    thread_ = std::thread(&PtyPrinterServer::Serve, this);
    return true;
}

// The thread is joined before the descriptors close, since it polls and reads them. Closed ones
// become -1, so a second call, such as the destructor's after an explicit Stop, does nothing.
void PtyPrinterServer::Stop() {
    if (thread_.joinable()) {
        const char stop = 1;
        if (write(wake_[1], &stop, 1) < 0) std::perror("virtual printer wake");
        thread_.join();
    }
    for (int* fd : {&master_, &keeper_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

void PtyPrinterServer::Serve() {
    std::vector<uint8_t> buffer(65536);
    for (;;) {
        pollfd watched[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Tested before the input, so a stop request wins and bytes still unread in the terminal
        // are dropped.
        if (watched[1].revents) return;
        if (!(watched[0].revents & POLLIN)) {
            if (watched[0].revents & (POLLERR | POLLNVAL)) return;
            continue;
        }
        const ssize_t got = read(master_, buffer.data(), buffer.size());
        if (got <= 0) {
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            return;
        }
        std::vector<uint8_t> replies;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (beforeFeed_) beforeFeed_(*printer_);
            replies = printer_->Feed(buffer.data(), size_t(got));
            received_ += size_t(got);
        }
        arrived_.notify_all();
        // Replies go out after the lock is released, so an application slow to read them does not
        // hold up WithPrinter or WaitForBytes.
        size_t sent = 0;
        while (sent < replies.size()) {
            const ssize_t wrote = write(master_, replies.data() + sent, replies.size() - sent);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) break;
            sent += size_t(wrote);
        }
    }
}

bool PtyPrinterServer::WaitForBytes(size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The count is a running total that is never reset, so bytes from earlier jobs count too.
    return arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return received_ >= count; });
}

size_t PtyPrinterServer::bytesReceived() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

void PtyPrinterServer::WithPrinter(const std::function<void(VirtualPrinter&)>& job) {
    std::lock_guard<std::mutex> lock(mutex_);
    job(*printer_);
}

bool FeedCaptureFile(VirtualPrinter* printer, const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::vector<uint8_t> buffer(65536);
    size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
        printer->Feed(buffer.data(), got);
    // fread returns 0 both at the end and on an error; only ferror tells them apart. The stream is
    // finished either way.
    const bool readAll = !std::ferror(file);
    std::fclose(file);
    printer->Finish();
    return readAll;
}
