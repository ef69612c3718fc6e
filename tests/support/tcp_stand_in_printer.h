// A stand-in network printer on the loopback interface: it listens on a free TCP port of
// 127.0.0.1 or ::1 and takes one connection after another, as a printer on port 9100 does. It
// records every byte of every connection in order, answers the requests a test configures on
// the connection that asked, and can hang up (at once or after so many bytes), stop reading,
// greet each connection with bytes nobody asked for, and stop listening (connections are then
// refused) and listen again on the same port.
#ifndef ORVEL_TESTS_TCP_STAND_IN_PRINTER_H
#define ORVEL_TESTS_TCP_STAND_IN_PRINTER_H

#include "escpos_bytes.h"
#include "reply_rules.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

enum class IpFamily { V4, V6 };

// A TCP socket (non-blocking, close-on-exec, SO_REUSEADDR) bound to the loopback address of the
// family at port (0: any free one), or -1; receiveBufferBytes > 0 sets its receive buffer.
int BindLoopback(IpFamily family, int port, int receiveBufferBytes = 0);
// The local port a socket is bound to; 0 when it has none.
int PortOf(int fd);

// A port of 127.0.0.1 that refuses connections: bound, so nobody else takes it, never listening.
class RefusingPort {
  public:
    RefusingPort() : fd_(BindLoopback(IpFamily::V4, 0)), port_(PortOf(fd_)) {}
    ~RefusingPort() {
        if (fd_ >= 0) close(fd_);
    }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return port_; }

  private:
    int fd_;
    int port_;
};

class TcpStandInPrinter : public AnsweringStandIn {
  public:
    // receiveBufferBytes > 0 sets each connection's receive buffer, so that a printer that
    // stops reading holds little; 0 keeps the system's.
    explicit TcpStandInPrinter(IpFamily family = IpFamily::V4, int receiveBufferBytes = 0);
    ~TcpStandInPrinter();
    TcpStandInPrinter(const TcpStandInPrinter&) = delete;
    TcpStandInPrinter& operator=(const TcpStandInPrinter&) = delete;

    // Whether this machine has the loopback address of the family (::1 may be missing).
    static bool LoopbackAvailable(IpFamily family);

    int port() const { return port_; }
    // The device name to hand to SetDevname: "socket://127.0.0.1:PORT" or "socket://[::1]:PORT".
    std::string uri() const;

    // Every byte received so far, of all connections, in order.
    Bytes received() const;
    // Waits until at least count bytes have arrived; false on timeout.
    bool waitForBytes(size_t count, int timeoutMs = 5000) const;
    // Forgets what was received so far (answers stay configured).
    void clear();
    // Connections accepted so far, and whether one is open now.
    int connections() const;
    bool connected() const;
    // Waits until count connections have been accepted; false on timeout.
    bool waitForConnections(int count, int timeoutMs = 5000) const;

    // answer, answerOnce, silence and requestCount come from AnsweringStandIn.
    // Sent unasked on every connection as soon as it is accepted (a printer's automatic status).
    void greet(const Bytes& bytes);

    // Closes the open connection now (with input left unread, the peer sees a reset).
    void hangUp();
    // Closes the connection as soon as count bytes in all have arrived; no byte after them is
    // taken. Once: the next connection is served normally.
    void hangUpAfter(size_t count);
    // Stops taking bytes (paper out): once the socket buffers are full, the peer's sends make
    // no progress. resumeReading takes them again.
    void stopReading();
    void resumeReading();
    // Closes the listening socket, and the open connection with it: connecting is refused.
    void stopListening();
    // Listens on the same port again.
    void listenAgain();

  private:
    void run();
    void openListener();
    void acceptOne();
    void readSome();
    void closeConnection();
    void sendDueReplies(long long nowMs);
    void wake();
    // Asks the reader thread for a change and waits until it is done.
    void askAndWait(bool* flag);

    IpFamily family_;
    int receiveBufferBytes_;
    int port_ = 0;
    int listener_ = -1;
    int connection_ = -1;
    int wake_[2] = {-1, -1};
    mutable std::condition_variable changed_;
    Bytes received_;
    Bytes greeting_;
    int accepted_ = 0;
    size_t hangUpAfter_ = 0;
    bool hangUpNow_ = false;
    bool stopListeningNow_ = false;
    bool reading_ = true;
    bool stop_ = false;
    std::thread reader_;
};

#endif
