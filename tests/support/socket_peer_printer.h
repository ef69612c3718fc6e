// A stand-in printer on the far end of a socket link (the RFCOMM connection of the Bluetooth
// adapter stand-in). It records what arrives, one entry per read, so that on a SOCK_SEQPACKET
// link every write call of the SDK shows as one record; it answers configured requests at once,
// can stop reading, and can hang up.
#ifndef ORVEL_TESTS_SOCKET_PEER_PRINTER_H
#define ORVEL_TESTS_SOCKET_PEER_PRINTER_H

#include "escpos_bytes.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class SocketPeerPrinter {
  public:
    // Takes ownership of the socket descriptor.
    explicit SocketPeerPrinter(int socket);
    ~SocketPeerPrinter();
    SocketPeerPrinter(const SocketPeerPrinter&) = delete;
    SocketPeerPrinter& operator=(const SocketPeerPrinter&) = delete;

    // Every byte received so far, in order.
    Bytes received() const;
    // The size of every read so far: on a SOCK_SEQPACKET link, one per write call of the peer.
    std::vector<size_t> recordSizes() const;
    // Waits until at least count bytes have arrived; false on timeout.
    bool waitForBytes(size_t count, int timeoutMs = 5000) const;

    // Each time request arrives, reply is sent back at once.
    void answer(const Bytes& request, const Bytes& reply);
    // Shuts the connection down now: the other end's writes fail (EPIPE, or SIGPIPE on a stream).
    void hangUp();
    // Hangs up as soon as count bytes in all have arrived (no byte after them is taken).
    void hangUpAfter(size_t count);
    // Stops taking bytes (paper out): once the socket buffers are full, the SDK's sends make
    // no progress.
    void stopReading();

  private:
    struct Rule {
        Bytes request;
        Bytes reply;
    };

    void run();
    void answerRequests();

    int socket_;
    int wake_[2] = {-1, -1};
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    Bytes received_;
    std::vector<size_t> records_;
    size_t scanFrom_ = 0;
    std::vector<Rule> rules_;
    size_t hangUpAfter_ = 0;
    bool reading_ = true;
    bool stop_ = false;
    std::thread reader_;
};

#endif
