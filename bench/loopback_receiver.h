// Loopback peers shared by the network benchmarks: a listening socket on 127.0.0.1, and a
// receiver that drains one connection after another as fast as it can, counting every byte.
#ifndef ORVEL_BENCH_LOOPBACK_RECEIVER_H
#define ORVEL_BENCH_LOOPBACK_RECEIVER_H

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A socket listening on 127.0.0.1 at a port the system chose; *port gets it.
inline int ListenOnLoopback(int backlog, int* port) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener, backlog) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listener >= 0) close(listener);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    *port = ntohs(address.sin_port);
    return listener;
}

// Takes one connection after another on 127.0.0.1 and counts every byte it reads.
class DrainingReceiver {
  public:
    DrainingReceiver() : listener_(ListenOnLoopback(8, &port_)) {
        thread_ = std::thread([this] { run(); });
    }
    ~DrainingReceiver() {
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }
    DrainingReceiver(const DrainingReceiver&) = delete;
    DrainingReceiver& operator=(const DrainingReceiver&) = delete;

    int port() const { return port_; }
    std::string uri() const { return "socket://127.0.0.1:" + std::to_string(port_); }
    unsigned long long received() const { return received_.load(std::memory_order_acquire); }
    // Waits until count bytes in all have arrived (at most 10 s).
    bool waitFor(unsigned long long count) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (received() < count)
            if (std::chrono::steady_clock::now() > end) return false;
        return true;
    }

  private:
    void run() {
        std::vector<char> buffer(1 << 18);
        for (;;) {
            const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) return; // the listener was shut down
            for (;;) {
                const ssize_t got = recv(connection, buffer.data(), buffer.size(), 0);
                if (got <= 0) break;
                received_.fetch_add(static_cast<unsigned long long>(got),
                                    std::memory_order_release);
            }
            close(connection);
        }
    }

    int port_ = 0;
    int listener_ = -1;
    std::atomic<unsigned long long> received_{0};
    std::thread thread_;
};

#endif
