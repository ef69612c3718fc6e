// Serves a virtual printer on TCP, the way network receipt printers take raw print data (port
// 9100 by convention): one connection at a time, the next waiting in the listen backlog until
// the current one closes. Every connection's bytes continue one stream, as a printer keeps its
// buffer: a receipt, or a command, left unfinished when a connection closes goes on with the
// next connection's bytes, and a cut ends a receipt. Answers go back on the connection whose
// request produced them.
//
// Nothing a client does can stall the server: it never waits to write (replies queue up to a
// bound, beyond which they are dropped and counted), a connection that neither sends nor takes a
// byte for the idle time is closed, and a reset or half-closed connection just ends. Nor can it
// make the server hold more: a connection takes kReceivePieceBytes at a time and its answer
// queue, the printer holds what VirtualPrinter's bounds allow for the whole stream, and
// up to kListenBacklog clients connecting at once wait their turn.
#ifndef ORVEL_TOOLS_TCP_SERVER_H
#define ORVEL_TOOLS_TCP_SERVER_H

#include "listen_socket.h"
#include "virtual_printer.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// Clients connecting at once that wait for their turn rather than be turned away.
constexpr int kListenBacklog = 256;
// Received bytes are read and interpreted this many at a time.
constexpr size_t kReceivePieceBytes = 65536;

struct TcpServerLimits {
    int idleMs = 90000;             // a connection with no byte either way this long is closed
    size_t replyQueueBytes = 65536; // unsent answers held for a client that does not read
    int flushAfterCloseMs = 1000;   // how long queued answers may still go out after the
                                    // client has finished sending
};

class TcpPrinterServer {
  public:
    explicit TcpPrinterServer(VirtualPrinter* printer, TcpServerLimits limits = {});
    ~TcpPrinterServer();
    TcpPrinterServer(const TcpPrinterServer&) = delete;
    TcpPrinterServer& operator=(const TcpPrinterServer&) = delete;

    // Listens on "[HOST:]PORT" and starts serving; false (with the reason) on failure.
    bool Start(const std::string& listenAddress, std::string* error);
    // Stops serving and closes every socket; the printer keeps what it received.
    void Stop();
    // The address listened on with the port actually bound: "127.0.0.1:40123", "[::1]:9100".
    const std::string& address() const { return address_; }
    int port() const { return port_; }

    // Waits until at least count bytes have been interpreted; false on timeout.
    bool WaitForBytes(size_t count, int timeoutMs) const;
    size_t bytesReceived() const;
    size_t connectionsAccepted() const;
    // Answer bytes dropped because a client let them pile up unread.
    size_t replyBytesDropped() const;
    // Runs job on the printer with the serving thread held off.
    void WithPrinter(const std::function<void(VirtualPrinter&)>& job);
    // Runs hook on the printer before each piece of received bytes is interpreted (set it
    // before Start), so what it changes is in place for every request in that piece.
    void BeforeFeed(std::function<void(VirtualPrinter&)> hook) { beforeFeed_ = std::move(hook); }

  private:
    void Serve();
    // Serves one accepted connection until it ends; false when the server is being stopped.
    bool ServeConnection(int connection);
    // Waits up to ms for the stop request; true when it came.
    bool StopRequested(int ms) const;
    // Interprets received bytes and returns the answers that fit the queue (room bytes).
    std::vector<uint8_t> Interpret(const uint8_t* bytes, size_t count, size_t room);
    // On stop: interprets what the connection has already delivered, and what the clients
    // still waiting in the backlog sent before closing, so no byte a client got rid of is lost.
    void DrainDelivered(int connection, std::vector<uint8_t>& buffer);
    void DrainBacklog();

    VirtualPrinter* printer_;
    TcpServerLimits limits_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::string address_;
    int port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    size_t received_ = 0;
    size_t accepted_ = 0;
    size_t dropped_ = 0;
    std::function<void(VirtualPrinter&)> beforeFeed_;
    std::thread thread_;
};

#endif
