// Serves a virtual printer on a pseudo-terminal: an application opens path() as its serial
// port (kind 1) or printer device file (kind 2); what it writes is interpreted on a thread of
// the server, and the printer's answers are written back. Also feeds capture files.
#ifndef ORVEL_TOOLS_PTY_SERVER_H
#define ORVEL_TOOLS_PTY_SERVER_H

#include "virtual_printer.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

class PtyPrinterServer {
  public:
    explicit PtyPrinterServer(VirtualPrinter* printer);
    ~PtyPrinterServer();
    PtyPrinterServer(const PtyPrinterServer&) = delete;
    PtyPrinterServer& operator=(const PtyPrinterServer&) = delete;

    // Opens a raw pseudo-terminal and starts serving it; false (with the reason) on failure.
    bool Start(std::string* error);
    // Stops serving and closes the terminal; the printer keeps what it received.
    void Stop();
    const std::string& path() const { return path_; }

    // Waits until at least count bytes have been interpreted; false on timeout.
    bool WaitForBytes(size_t count, int timeoutMs) const;
    size_t bytesReceived() const;
    // Runs job on the printer with the serving thread held off.
    void WithPrinter(const std::function<void(VirtualPrinter&)>& job);
    // Runs hook on the printer before each piece of received bytes is interpreted (set it
    // before Start), so what it changes is in place for every request in that piece.
    void BeforeFeed(std::function<void(VirtualPrinter&)> hook) { beforeFeed_ = std::move(hook); }

  private:
    void Serve();

    VirtualPrinter* printer_;
    int master_ = -1;
    int keeper_ = -1; // our own slave descriptor, so the master never sees a hang-up
    int wake_[2] = {-1, -1};
    std::string path_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    size_t received_ = 0;
    std::function<void(VirtualPrinter&)> beforeFeed_;
    std::thread thread_;
};

// Interprets a file of captured bytes and finishes the stream; false when it cannot be read.
bool FeedCaptureFile(VirtualPrinter* printer, const std::string& path);

#endif
