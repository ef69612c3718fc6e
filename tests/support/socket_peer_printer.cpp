/*
 * Plays the printer end of a socket from a reader thread that stores incoming bytes, answers
 * requests and wakes waiting tests. Test calls and the reader share the buffers, rules and flags
 * under mutex_, which the reader releases while it sleeps in poll. A byte on the wake pipe gets it
 * out of poll when stopping or when reading is turned off. Hanging up uses shutdown, so the
 * descriptor stays valid until the destructor has joined the reader.
 */
#include "socket_peer_printer.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

SocketPeerPrinter::SocketPeerPrinter(int socket) : socket_(socket) {
    if (socket_ < 0) throw std::runtime_error("no socket for the peer printer");
    if (pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("cannot create the wake pipe");
    // Started last, because the thread uses the socket and the wake pipe at once.
    reader_ = std::thread([this] { run(); });
}

SocketPeerPrinter::~SocketPeerPrinter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set before the wake byte is written, so the woken reader finds it. The descriptors are
        // closed after the join, when nothing polls them any more.
        stop_ = true;
    }
    char byte = 0;
    ssize_t ignored = write(wake_[1], &byte, 1);
    (void)ignored;
    reader_.join();
    close(socket_);
    close(wake_[0]);
    close(wake_[1]);
}

Bytes SocketPeerPrinter::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

std::vector<size_t> SocketPeerPrinter::recordSizes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
}

bool SocketPeerPrinter::waitForBytes(size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before sleeping, so bytes that arrived earlier satisfy the call at
    // once.
    return arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return received_.size() >= count; });
}

void SocketPeerPrinter::answer(const Bytes& request, const Bytes& reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    rules_.push_back({request, reply});
}

void SocketPeerPrinter::hangUp() {
    std::lock_guard<std::mutex> lock(mutex_);
    shutdown(socket_, SHUT_RDWR);
}

void SocketPeerPrinter::hangUpAfter(size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    hangUpAfter_ = count;
    // If the count was reached before this call, the reader may see no further data to trigger the
    // hang-up, so it happens here.
    if (received_.size() >= count) shutdown(socket_, SHUT_RDWR);
}

void SocketPeerPrinter::stopReading() {
    std::lock_guard<std::mutex> lock(mutex_);
    reading_ = false;
    // The reader may already be polling the socket; the byte makes it start a new round that
    // leaves the socket out.
    char byte = 0;
    ssize_t ignored = write(wake_[1], &byte, 1);
    (void)ignored;
}

// Answers every configured request found in what arrived since the last match, earliest first.
void SocketPeerPrinter::answerRequests() {
    // Runs with mutex_ held. scanFrom_ moves past matched requests alone, so a request split over
    // two reads is found once its rest arrives.
    for (;;) {
        const Rule* best = nullptr;
        auto bestAt = received_.end();
        for (const Rule& rule : rules_) {
            auto at = std::search(received_.begin() + static_cast<long>(scanFrom_), received_.end(),
                                  rule.request.begin(), rule.request.end());
            // A rule without a match yields the end iterator, which is never less than bestAt.
            if (at < bestAt) {
                best = &rule;
                bestAt = at;
            }
        }
        if (best == nullptr) return;
        scanFrom_ = static_cast<size_t>(bestAt - received_.begin()) + best->request.size();
        // MSG_NOSIGNAL turns a vanished peer into an ignored error instead of a SIGPIPE that would
        // end the test.
        ssize_t ignored = send(socket_, best->reply.data(), best->reply.size(), MSG_NOSIGNAL);
        (void)ignored;
    }
}

void SocketPeerPrinter::run() {
    std::vector<uint8_t> buffer(1 << 16); // larger than any record the SDK writes
    bool open = true;
    for (;;) {
        bool reading;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            reading = reading_;
        }
        pollfd fds[2] = {{wake_[0], POLLIN, 0}, {socket_, POLLIN, 0}};
        // A closed socket stays ready for ever, so once the link is gone just the wake pipe is
        // polled; otherwise this loop would spin.
        poll(fds, open && reading ? 2 : 1, -1);
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return;
        if (fds[0].revents & POLLIN) {
            char drain[16];
            ssize_t ignored = read(wake_[0], drain, sizeof drain);
            (void)ignored;
        }
        if (!open || !reading || !(fds[1].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        size_t room = buffer.size();
        // Limits the read to what is left before the hang-up: with a count of 10 and 7 bytes
        // received, room is 3.
        if (hangUpAfter_ > 0) room = std::min(room, hangUpAfter_ - received_.size());
        ssize_t got = recv(socket_, buffer.data(), room, 0);
        if (got <= 0) {
            open = false; // the link is gone: nothing more will arrive
            continue;
        }
        received_.insert(received_.end(), buffer.begin(), buffer.begin() + got);
        records_.push_back(static_cast<size_t>(got));
        // Replies go out before the hang-up check, so a request that completes the count is still
        // answered. As mutex_ is held throughout, a waiting test resumes after they were sent.
        answerRequests();
        if (hangUpAfter_ > 0 && received_.size() >= hangUpAfter_) {
            shutdown(socket_, SHUT_RDWR);
            open = false;
        }
        arrived_.notify_all();
    }
}
