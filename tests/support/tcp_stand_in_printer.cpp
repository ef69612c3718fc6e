/*
 * Serves TCP clients on the loopback interface from one background thread, which polls a wake pipe
 * and either the listener or the open connection. Callers change state under mutex_ and write to
 * the pipe; the thread then acts, and signals changed_ when a connection, received bytes or a
 * requested close is done. Received bytes pile up across connections, while accepted_ numbers the
 * connections so that a reply goes only to the one that asked. The helpers that touch connection_
 * expect mutex_ to be held while the thread runs.
 */
#include "tcp_stand_in_printer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kListenBacklog = 16;
// The longest that hangUp() and stopListening() wait for the reader thread.
constexpr int kChangeWaitMs = 5000;

} // namespace

int BindLoopback(IpFamily family, int port, int receiveBufferBytes) {
    const int domain = family == IpFamily::V4 ? AF_INET : AF_INET6;
    const int fd = socket(domain, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    const int on = 1;
    // Lets listenAgain() bind the same port while closed connections on it are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Set before listening, so accepted connections inherit it and their window fits it.
    if (receiveBufferBytes > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
    int bound;
    if (family == IpFamily::V4) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(static_cast<uint16_t>(port));
        address.sin6_addr = in6addr_loopback;
        bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    if (bound != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int PortOf(int fd) {
    // Large enough for an address of either family; ss_family then tells which one was filled in.
    // A descriptor of -1 makes getsockname fail and gives port 0.
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
}

bool TcpStandInPrinter::LoopbackAvailable(IpFamily family) {
    const int fd = BindLoopback(family, 0, 0);
    if (fd < 0) return false;
    close(fd);
    return true;
}

TcpStandInPrinter::TcpStandInPrinter(IpFamily family, int receiveBufferBytes)
    : family_(family), receiveBufferBytes_(receiveBufferBytes) {
    if (pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("cannot create the wake pipe");
    openListener();
    // The destructor does not run when a constructor throws, so the pipe is closed here.
    if (listener_ < 0) {
        close(wake_[0]);
        close(wake_[1]);
        throw std::runtime_error("cannot listen on the loopback interface");
    }
    // Started once the pipe and the listener exist, since run() reads both at once.
    reader_ = std::thread([this] { run(); });
}

TcpStandInPrinter::~TcpStandInPrinter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    // The lock is released before the join, because run() has to take mutex_ to see stop_.
    wake();
    reader_.join();
    closeConnection();
    if (listener_ >= 0) close(listener_);
    close(wake_[0]);
    close(wake_[1]);
}

std::string TcpStandInPrinter::uri() const {
    // The brackets keep the colons of the IPv6 address apart from the one before the port.
    const std::string host = family_ == IpFamily::V4 ? "127.0.0.1" : "[::1]";
    return "socket://" + host + ":" + std::to_string(port_);
}

void TcpStandInPrinter::openListener() {
    // port_ is 0 on the first call, so the system picks a free port, which is stored below. Later
    // calls bind that same port again.
    listener_ = BindLoopback(family_, port_, receiveBufferBytes_);
    if (listener_ < 0) return;
    if (listen(listener_, kListenBacklog) != 0) {
        close(listener_);
        listener_ = -1;
        return;
    }
    port_ = PortOf(listener_);
}

void TcpStandInPrinter::wake() {
    char byte = 0;
    ssize_t ignored = write(wake_[1], &byte, 1);
    (void)ignored;
}

Bytes TcpStandInPrinter::received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

bool TcpStandInPrinter::waitForBytes(size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return received_.size() >= count; });
}

void TcpStandInPrinter::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    received_.clear();
    // Offsets into received_ start over with the empty buffer. accepted_ is left alone, so
    // connection counts go on.
    rules_.restartAt(0);
}

int TcpStandInPrinter::connections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return accepted_;
}

bool TcpStandInPrinter::connected() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return connection_ >= 0;
}

bool TcpStandInPrinter::waitForConnections(int count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // accepted_ never goes down, so a connection that has already closed still counts.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return accepted_ >= count; });
}

void TcpStandInPrinter::greet(const Bytes& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Read when a connection is accepted, so one that is already open gets nothing from this.
    greeting_ = bytes;
}

// The reader thread closes descriptors itself: one closed while another thread polls it
// stays alive until that poll returns.
void TcpStandInPrinter::askAndWait(bool* flag) {
    std::unique_lock<std::mutex> lock(mutex_);
    *flag = true;
    wake();
    // The flag is a member guarded by mutex_. The wait releases that lock, so run() can make the
    // change and set the flag back to false.
    changed_.wait_for(lock, std::chrono::milliseconds(kChangeWaitMs), [&] { return !*flag; });
}

void TcpStandInPrinter::hangUp() {
    askAndWait(&hangUpNow_);
}

void TcpStandInPrinter::hangUpAfter(size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    hangUpAfter_ = count;
    // The bytes may all be here already, and the peer may send no more, so the close is asked for
    // directly.
    if (received_.size() >= count) hangUpNow_ = true;
    wake();
}

void TcpStandInPrinter::stopReading() {
    std::lock_guard<std::mutex> lock(mutex_);
    reading_ = false;
    wake();
}

void TcpStandInPrinter::resumeReading() {
    std::lock_guard<std::mutex> lock(mutex_);
    reading_ = true;
    wake();
}

void TcpStandInPrinter::stopListening() {
    askAndWait(&stopListeningNow_);
}

void TcpStandInPrinter::listenAgain() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Does nothing to a listener that is still open. After a reopening, the wake below matters:
    // the current poll was entered without the new descriptor.
    if (listener_ < 0) openListener();
    if (listener_ < 0) throw std::runtime_error("cannot listen on the same port again");
    wake();
}

// The end of the printer's output first, then the close: the peer sees its connection closed
// and then, for any input left unread here, reset, so a send of its after that fails with
// EPIPE (the case that raises SIGPIPE without MSG_NOSIGNAL).
void TcpStandInPrinter::closeConnection() {
    if (connection_ < 0) return;
    shutdown(connection_, SHUT_WR);
    close(connection_);
    connection_ = -1;
}

void TcpStandInPrinter::acceptOne() {
    // The listener is non-blocking, so if the waiting client has gone this fails instead of
    // stalling the thread with mutex_ held.
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    connection_ = fd;
    // The new count also serves as this connection's number, which rules_ hands back with each
    // reply.
    ++accepted_;
    rules_.restartAt(received_.size()); // a request never spans two connections
    if (!greeting_.empty()) {
        // Sent before anything is read from this connection, so the greeting comes ahead of any
        // reply.
        ssize_t ignored = send(fd, greeting_.data(), greeting_.size(), MSG_NOSIGNAL);
        (void)ignored;
    }
    changed_.notify_all();
}

void TcpStandInPrinter::readSome() {
    uint8_t buffer[16384];
    size_t room = sizeof buffer;
    // Never asks for bytes past the limit: with a limit of 100 and 90 received, room is 10 and the
    // rest stays in the socket. At the limit room is 0 and recv is skipped.
    if (hangUpAfter_ > 0)
        room = std::min(room, hangUpAfter_ - std::min(hangUpAfter_, received_.size()));
    const ssize_t got = room > 0 ? recv(connection_, buffer, room, MSG_DONTWAIT) : 0;
    // Nothing to read right now, or a signal came in between: the connection stays open.
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (got <= 0) { // the peer closed, or the count was reached
        closeConnection();
        // The limit is used up only when it was reached. If the peer closed earlier, it stays in
        // force for the next connection, as received_ counts across them.
        if (room == 0) hangUpAfter_ = 0;
        changed_.notify_all();
        return;
    }
    received_.insert(received_.end(), buffer, buffer + got);
    rules_.match(received_, SteadyNowMs(), accepted_);
    if (hangUpAfter_ > 0 && received_.size() >= hangUpAfter_) {
        closeConnection(); // input left unread: the peer's next send is reset
        hangUpAfter_ = 0;
    }
    changed_.notify_all();
}

void TcpStandInPrinter::sendDueReplies(long long nowMs) {
    // A reply asked for on connection 1 that falls due after connection 2 was accepted finds
    // accepted_ at 2 and is dropped, not sent to the wrong peer.
    rules_.takeDue(nowMs, [&](int connection, const Bytes& reply) {
        // A reply for a connection that has gone is lost with it.
        if (connection_ < 0 || connection != accepted_) return;
        ssize_t ignored =
            send(connection_, reply.data(), reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        (void)ignored;
    });
}

void TcpStandInPrinter::run() {
    for (;;) {
        int timeoutMs;
        int listenFd, connectionFd;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_) return;
            // One connection at a time: the next one waits in the listen queue.
            listenFd = connection_ < 0 ? listener_ : -1;
            // With reading off the connection is not polled at all, so a close by the peer also
            // goes unnoticed until resumeReading().
            connectionFd = reading_ ? connection_ : -1;
            timeoutMs = rules_.msUntilDue(SteadyNowMs(), 50);
        }
        // poll skips the entries whose descriptor is negative.
        pollfd fds[3] = {{wake_[0], POLLIN, 0}, {listenFd, POLLIN, 0}, {connectionFd, POLLIN, 0}};
        poll(fds, 3, timeoutMs);
        if (fds[0].revents & POLLIN) {
            char drain[64];
            ssize_t ignored = read(wake_[0], drain, sizeof drain);
            (void)ignored;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) return;
        if (hangUpNow_) {
            closeConnection();
            // Cleared after the close and under the same lock, so askAndWait() returns only once
            // the connection is gone. A pending byte limit is dropped with it.
            hangUpNow_ = false;
            hangUpAfter_ = 0;
            changed_.notify_all();
        }
        if (stopListeningNow_) {
            closeConnection();
            if (listener_ >= 0) close(listener_);
            listener_ = -1;
            stopListeningNow_ = false;
            changed_.notify_all();
        }
        // The state may have changed during poll, so its result counts only if the same descriptor
        // is still in use. Hang-ups and errors go to readSome() too, where recv reports them and
        // the connection is closed.
        if (connection_ >= 0 && reading_ && connectionFd == connection_ &&
            (fds[2].revents & (POLLIN | POLLHUP | POLLERR)))
            readSome();
        // If the connection was closed in this pass, listenFd is still -1, so the next client is
        // accepted one pass later.
        if (connection_ < 0 && listener_ >= 0 && listenFd == listener_ && (fds[1].revents & POLLIN))
            acceptOne();
        // Comes after the reading, so a reply that is due at once leaves in the same pass as its
        // request.
        sendDueReplies(SteadyNowMs());
    }
}
