// GetPrinterState against GetStatus on the two links a shop uses most: a network printer on
// loopback TCP and a printer device file that is a pseudo-terminal. The printer is a thread that
// answers every DLE EOT request the moment it reads it, so what is measured is the SDK's own
// cost. Each is run as repetitions of one call; the medians are the figures.
#include "loopback_receiver.h"
#include "orvelprintsdk.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// Answers DLE EOT n with a ready printer's byte for n (0x16 for 1, 0x12 for the others) on fd,
// across reads, until stopped.
class AnsweringPrinter {
  public:
    ~AnsweringPrinter() { stop(); }
    void start(int fd) {
        fd_ = fd;
        thread_ = std::thread([this] { run(); });
    }
    void stop() {
        if (!thread_.joinable()) return;
        stop_ = true;
        thread_.join();
    }

  private:
    void run() {
        int matched = 0; // bytes of "10 04" seen so far
        unsigned char buffer[4096];
        while (!stop_) {
            pollfd ready{fd_, POLLIN, 0};
            if (poll(&ready, 1, 20) <= 0) continue;
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got <= 0) {
                if (got < 0 && errno == EAGAIN) continue;
                return;
            }
            for (ssize_t i = 0; i < got; ++i) {
                const unsigned char byte = buffer[i];
                if (matched == 2 && byte >= 1 && byte <= 5) {
                    const unsigned char reply = byte == 1 ? 0x16 : 0x12;
                    if (write(fd_, &reply, 1) != 1) return;
                    matched = 0;
                } else {
                    matched = byte == 0x10 ? 1 : (matched == 1 && byte == 0x04 ? 2 : 0);
                }
            }
        }
    }

    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// One connection on 127.0.0.1, answered.
class TcpPrinter {
  public:
    TcpPrinter() {
        listener_ = ListenOnLoopback(1, &port_);
        acceptor_ = std::thread([this] {
            connection_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection_ >= 0) printer_.start(connection_);
        });
    }
    ~TcpPrinter() {
        acceptor_.join();
        printer_.stop();
        if (connection_ >= 0) close(connection_);
        close(listener_);
    }
    std::string name() const { return "socket://127.0.0.1:" + std::to_string(port_); }

  private:
    int listener_ = -1;
    int connection_ = -1;
    int port_ = 0;
    AnsweringPrinter printer_;
    std::thread acceptor_;
};

// A pseudo-terminal whose master side answers; the slave's path is the device file.
class PtyPrinter {
  public:
    PtyPrinter() {
        char path[128];
        termios raw{};
        cfmakeraw(&raw);
        if (openpty(&master_, &slave_, path, &raw, nullptr) != 0)
            throw std::runtime_error("no pseudo-terminal");
        path_ = path;
        printer_.start(master_);
    }
    ~PtyPrinter() {
        printer_.stop();
        close(slave_);
        close(master_);
    }
    const std::string& name() const { return path_; }

  private:
    int master_ = -1;
    int slave_ = -1; // held open, so the master never sees a hang-up
    std::string path_;
    AnsweringPrinter printer_;
};

template <typename Printer>
void RunStatusCall(benchmark::State& state, bool oneExchange) {
    Printer printer;
    OrvelPrinter* handle = OpenPrinterHandle(printer.name().c_str());
    if (handle == nullptr || SetCurrentPrinter(handle) != 0) {
        state.SkipWithError("cannot open the printer");
        return;
    }
    OrvelPrinterState printerState;
    for (auto _ : state) {
        const int result = oneExchange ? GetPrinterState(&printerState) : GetStatus();
        if (result != 0) {
            state.SkipWithError("the printer did not answer");
            break;
        }
    }
    SetCurrentPrinter(nullptr);
    ClosePrinterHandle(handle);
}

void BM_GetPrinterState_Tcp(benchmark::State& state) {
    RunStatusCall<TcpPrinter>(state, true);
}
void BM_GetStatus_Tcp(benchmark::State& state) {
    RunStatusCall<TcpPrinter>(state, false);
}
void BM_GetPrinterState_Pty(benchmark::State& state) {
    RunStatusCall<PtyPrinter>(state, true);
}
void BM_GetStatus_Pty(benchmark::State& state) {
    RunStatusCall<PtyPrinter>(state, false);
}

// The one-exchange call is fast enough for many calls per repetition; GetStatus takes about
// 1.4 s, so one call each.
BENCHMARK(BM_GetPrinterState_Tcp)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_GetStatus_Tcp)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_GetPrinterState_Pty)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_GetStatus_Pty)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
