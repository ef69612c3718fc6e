/*
 * Runs one serving thread that accepts clients in turn, reads their bytes in pieces and feeds them
 * to the printer, queueing the answers for the same client. Start opens the listener and a wake
 * pipe before the thread begins; Stop writes to that pipe, which each poll of the serving loops
 * watches beside its socket, then joins the thread and closes the descriptors. One mutex guards
 * the printer and the counters, so other threads see them only between pieces. On stop, bytes
 * already delivered are still interpreted, but no longer answered.
 */
#include "tcp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// After a failed accept (out of descriptors, say) the server pauses instead of spinning.
constexpr int kAcceptRetryMs = 100;
// On stop: at most this many reads per connection (a socket's receive buffer holds a few
// megabytes at most) and the clients a full backlog can hold.
constexpr int kDrainPieces = 1024;
constexpr int kDrainClients = kListenBacklog + 1;

// Rounds down, so the last fraction of a millisecond counts as expired. A passed deadline must
// give 0, because poll takes a negative timeout as waiting forever.
int MillisecondsUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::max<decltype(left)>(left, 0));
}

} // namespace

TcpPrinterServer::TcpPrinterServer(VirtualPrinter* printer, TcpServerLimits limits)
    : printer_(printer), limits_(limits) {}

TcpPrinterServer::~TcpPrinterServer() {
    // Destroying a thread that is still joinable would end the process. The printer has to outlive
    // this call, since the thread may be feeding it until the join.
    Stop();
}

bool TcpPrinterServer::Start(const std::string& listenAddress, std::string* error) {
    if (!OpenListener(listenAddress, kListenBacklog, &listener_, &address_, &port_, error))
        return false;
    if (pipe2(wake_, O_CLOEXEC) != 0) {
        *error = std::string("cannot set up the listener: ") + std::strerror(errno);
        // No thread runs yet, so this only closes the listener and resets the descriptors. The
        // error text is built first, as closing may change errno.
        Stop();
        return false;
    }
    // Started last: Serve uses the listener and the pipe without a lock, relying on both being in
    // place.
    thread_ = std::thread(&TcpPrinterServer::Serve, this);
    return true;
}

// May be called again, or without a successful Start: the thread is joined once and closed
// descriptors are -1. The byte written is never read, so the pipe stays readable and every later
// poll sees the request.
void TcpPrinterServer::Stop() {
    if (thread_.joinable()) {
        const char stop = 1;
        while (write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
        }
        // Joined before closing, or the thread could poll a descriptor number that has since been
        // given to something else.
        thread_.join();
    }
    for (int* fd : {&listener_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

bool TcpPrinterServer::StopRequested(int ms) const {
    pollfd wake = {wake_[0], POLLIN, 0};
    return poll(&wake, 1, ms) > 0;
}

void TcpPrinterServer::Serve() {
    for (;;) {
        // Waiting for the next client has no bound: it is what a printer does when idle.
        pollfd watched[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Looked at before the listener, so a stop wins over a new client; clients already waiting
        // are taken by DrainBacklog.
        if (watched[1].revents) {
            DrainBacklog();
            return;
        }
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) {
            if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED) continue;
            // Pausing on the wake pipe instead of sleeping lets a stop cut the pause short.
            if (StopRequested(kAcceptRetryMs)) return;
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++accepted_;
        }
        // Answers are a few bytes each and a client waits for them: send each at once.
        const int on = 1;
        setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // On stop the current connection is drained before the backlog, which keeps the stream in
        // the order the clients were to be served.
        const bool goOn = ServeConnection(connection);
        close(connection);
        if (!goOn) {
            DrainBacklog();
            return;
        }
    }
}

bool TcpPrinterServer::ServeConnection(int connection) {
    std::vector<uint8_t> buffer(kReceivePieceBytes);
    std::vector<uint8_t> outgoing; // answers not yet taken by the client
    bool sending = true, reading = true;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limits_.idleMs);
    while (reading || !outgoing.empty()) {
        // Room to write is watched for only while answers are queued; an idle socket is nearly
        // always writable and poll would return at once, over and over.
        const short events = short((reading ? POLLIN : 0) | (outgoing.empty() ? 0 : POLLOUT));
        pollfd watched[2] = {{connection, events, 0}, {wake_[0], POLLIN, 0}};
        const int ready = poll(watched, 2, MillisecondsUntil(deadline));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return true;
        }
        if (watched[1].revents) {
            if (reading) DrainDelivered(connection, buffer);
            return false;
        }
        if (ready == 0) return true; // idle for too long, or the answers were never taken
        const short got = watched[0].revents;
        if (got & POLLNVAL) return true;
        // Errors and hang-ups also lead to send, whose result tells whether the client is gone.
        if ((got & (POLLOUT | POLLERR | POLLHUP)) && !outgoing.empty()) {
            // Without MSG_NOSIGNAL, writing to a client that has left would raise SIGPIPE and by
            // default end the process.
            const ssize_t sent =
                send(connection, outgoing.data(), outgoing.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                outgoing.erase(outgoing.begin(), outgoing.begin() + sent);
                // Not renewed once the client has finished, so a slow reader cannot stretch the
                // flush time.
                if (reading) deadline = Clock::now() + std::chrono::milliseconds(limits_.idleMs);
            } else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                // Receiving goes on: bytes that still arrive are printed, with no room for their
                // answers.
                sending = false; // reset or gone: nobody left to answer
                outgoing.clear();
            }
        }
        if (!reading || !(got & (POLLIN | POLLERR | POLLHUP))) continue;
        const ssize_t count = recv(connection, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        if (count <= 0) {
            // The client has finished (or reset): what is queued may still go out, briefly.
            reading = false;
            deadline = Clock::now() + std::chrono::milliseconds(limits_.flushAfterCloseMs);
            if (count < 0) outgoing.clear();
            continue;
        }
        // The inner min keeps the unsigned subtraction from wrapping. With a limit of 65536 and
        // 65000 bytes queued, 536 more fit.
        const size_t room =
            sending ? limits_.replyQueueBytes - std::min(outgoing.size(), limits_.replyQueueBytes)
                    : 0;
        const std::vector<uint8_t> replies = Interpret(buffer.data(), size_t(count), room);
        outgoing.insert(outgoing.end(), replies.begin(), replies.end());
        deadline = Clock::now() + std::chrono::milliseconds(limits_.idleMs);
    }
    return true;
}

// The hook, the feed and the count share one lock, so whoever sees the new count also finds those
// bytes in the printer. Answers past room are cut off the end and counted as dropped.
std::vector<uint8_t> TcpPrinterServer::Interpret(const uint8_t* bytes, size_t count, size_t room) {
    std::vector<uint8_t> replies;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (beforeFeed_) beforeFeed_(*printer_);
        replies = printer_->Feed(bytes, count);
        received_ += count;
        if (replies.size() > room) {
            dropped_ += replies.size() - room;
            replies.resize(room);
        }
    }
    arrived_.notify_all();
    return replies;
}

void TcpPrinterServer::DrainDelivered(int connection, std::vector<uint8_t>& buffer) {
    // Bounded by what the kernel already holds: a client still sending is not waited for.
    for (int pieces = 0; pieces < kDrainPieces; ++pieces) {
        const ssize_t count = recv(connection, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        // No room: the connection is about to be closed, so its answers count as dropped.
        Interpret(buffer.data(), size_t(count), 0);
    }
}

void TcpPrinterServer::DrainBacklog() {
    std::vector<uint8_t> buffer(kReceivePieceBytes);
    for (int clients = 0; clients < kDrainClients; ++clients) {
        pollfd waiting = {listener_, POLLIN, 0};
        // Asks without waiting, so that an empty backlog ends the drain and accept is not called
        // with nobody there.
        if (poll(&waiting, 1, 0) != 1) return;
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++accepted_;
        }
        DrainDelivered(connection, buffer);
        close(connection);
    }
}

// The count is the total over all connections since the server was made, not since this call; if
// it is already reached, this returns true at once.
bool TcpPrinterServer::WaitForBytes(size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return received_ >= count; });
}

size_t TcpPrinterServer::bytesReceived() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

size_t TcpPrinterServer::connectionsAccepted() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return accepted_;
}

size_t TcpPrinterServer::replyBytesDropped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dropped_;
}

// The mutex is not recursive: a job, or the hook run in Interpret, that calls this or one of the
// counter methods would deadlock. A long job also holds up receiving.
void TcpPrinterServer::WithPrinter(const std::function<void(VirtualPrinter&)>& job) {
    std::lock_guard<std::mutex> lock(mutex_);
    job(*printer_);
}
