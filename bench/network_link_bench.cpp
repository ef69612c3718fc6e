// The network link on loopback against a plain send loop of the same bytes to the same kind of
// receiver, in the same run: a 576 x 800 picture through PrintDiskbmpfile (and its finished
// command through PrintTransmit) and a 1 MB stream of text through PrintTransmit. An iteration ends
// when the receiver, draining as fast as it can on its own thread, has every byte, so both sides
// are timed to the printer's end. The rates and the SDK's share of the plain loop's rate are
// printed after the run.
#include "loopback_receiver.h"
#include "orvelprintsdk.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

DrainingReceiver& Receiver() {
    static DrainingReceiver receiver;
    return receiver;
}

std::string Uri() {
    return Receiver().uri();
}

// A 576 x 800 1-bit BMP of a pattern, in a file of its own.
const std::string& PictureFile() {
    static const std::string path = [] {
        const int width = 576, height = 800, stride = width / 8;
        const unsigned rowBytes = static_cast<unsigned>(stride * height);
        Bytes file(62 + rowBytes, 0);
        auto put32 = [&](size_t at, unsigned value) {
            for (int i = 0; i < 4; ++i)
                file[at + i] = static_cast<unsigned char>(value >> (8 * i));
        };
        file[0] = 'B';
        file[1] = 'M';
        put32(2, static_cast<unsigned>(file.size()));
        put32(10, 62);
        put32(14, 40);
        put32(18, width);
        put32(22, height);
        file[26] = 1; // planes
        file[28] = 1; // bits per pixel
        put32(34, rowBytes);
        file[58] = file[59] = file[60] = 0xFF; // palette: black, then white
        for (unsigned i = 0; i < rowBytes; ++i)
            file[62 + i] = static_cast<unsigned char>(i * 13 + i / stride);
        char name[] = "/tmp/orvel-network-bench-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0 || write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size()))
            throw std::runtime_error("cannot write the picture");
        close(fd);
        return std::string(name);
    }();
    return path;
}

// What PrintDiskbmpfile sends for the picture, caught on a device file.
const Bytes& PictureCommand() {
    static const Bytes command = [] {
        char name[] = "/tmp/orvel-network-bench-command-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) throw std::runtime_error("cannot create a file");
        SetDevname(ORVEL_LINK_DEVFILE, name, 0);
        if (SetInit() != 0 || PrintDiskbmpfile(PictureFile().c_str()) != 0)
            throw std::runtime_error("cannot print the picture to a file");
        SetClose();
        Bytes bytes(1 << 20);
        const ssize_t length = pread(fd, bytes.data(), bytes.size(), 0);
        close(fd);
        unlink(name);
        bytes.resize(length > 0 ? static_cast<size_t>(length) : 0);
        return bytes;
    }();
    return command;
}

const Bytes& Text() {
    static const Bytes text = [] {
        const std::string line = "2 x Cappuccino large        7.80 EUR  Till 3  22.12.2026\n";
        Bytes bytes;
        while (bytes.size() < (1u << 20))
            bytes.insert(bytes.end(), line.begin(), line.end());
        bytes.resize(1u << 20);
        return bytes;
    }();
    return text;
}

// Bytes per second of each benchmark's last run, for the comparison after the run.
std::map<std::string, double>& Rates() {
    static std::map<std::string, double> rates;
    return rates;
}

// Runs send once per iteration and times it until the receiver has the bytes.
template <typename Send>
void Measure(benchmark::State& state, const char* name, size_t bytes, Send send) {
    DrainingReceiver& receiver = Receiver();
    double seconds = 0;
    for (auto _ : state) {
        const unsigned long long target = receiver.received() + bytes;
        const auto start = Clock::now();
        if (!send()) {
            state.SkipWithError("the send failed");
            break;
        }
        if (!receiver.waitFor(target)) {
            state.SkipWithError("the bytes did not all arrive");
            break;
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(elapsed);
        seconds += elapsed;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    if (seconds > 0) Rates()[name] = static_cast<double>(state.iterations() * bytes) / seconds;
}

// The SDK's network link, opened once per benchmark run.
class SdkLink {
  public:
    SdkLink() {
        const std::string uri = Uri();
        SetDevname(ORVEL_LINK_DEVFILE, uri.c_str(), 0);
        open_ = SetInit() == 0;
    }
    ~SdkLink() { SetClose(); }
    bool open() const { return open_; }

  private:
    bool open_;
};

// A plain blocking TCP socket with Nagle off, like the SDK's.
class PlainLink {
  public:
    PlainLink() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(Receiver().port()));
        const int on = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        open_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~PlainLink() { close(fd_); }
    bool open() const { return open_; }
    bool sendAll(const Bytes& bytes) const {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t done = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (done <= 0) return false;
            sent += static_cast<size_t>(done);
        }
        return true;
    }

  private:
    int fd_ = -1;
    bool open_ = false;
};

void BM_PictureSdk(benchmark::State& state) {
    const size_t bytes = PictureCommand().size();
    SdkLink link;
    if (!link.open()) return state.SkipWithError("the network link did not open");
    Measure(state, "picture sdk", bytes,
            [] { return PrintDiskbmpfile(PictureFile().c_str()) == 0; });
}

// The same picture command handed over ready-made: the link's own share, without reading the
// file and building the rows.
void BM_PictureCommandSdk(benchmark::State& state) {
    Bytes command = PictureCommand();
    SdkLink link;
    if (!link.open()) return state.SkipWithError("the network link did not open");
    Measure(state, "picture command sdk", command.size(), [&] {
        return PrintTransmit(reinterpret_cast<char*>(command.data()),
                             static_cast<int>(command.size())) == 0;
    });
}

void BM_PicturePlainSend(benchmark::State& state) {
    const Bytes& command = PictureCommand();
    PlainLink link;
    if (!link.open()) return state.SkipWithError("the plain socket did not connect");
    Measure(state, "picture plain", command.size(), [&] { return link.sendAll(command); });
}

void BM_TextSdk(benchmark::State& state) {
    Bytes text = Text();
    SdkLink link;
    if (!link.open()) return state.SkipWithError("the network link did not open");
    Measure(state, "text sdk", text.size(), [&] {
        return PrintTransmit(reinterpret_cast<char*>(text.data()), static_cast<int>(text.size())) ==
               0;
    });
}

void BM_TextPlainSend(benchmark::State& state) {
    const Bytes& text = Text();
    PlainLink link;
    if (!link.open()) return state.SkipWithError("the plain socket did not connect");
    Measure(state, "text plain", text.size(), [&] { return link.sendAll(text); });
}

BENCHMARK(BM_PictureSdk)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_PictureCommandSdk)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_PicturePlainSend)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_TextSdk)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_TextPlainSend)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void PrintComparison(const char* what, const std::string& sdk, const std::string& plain) {
    const auto& rates = Rates();
    if (rates.count(sdk) == 0 || rates.count(plain) == 0) return;
    const double ours = rates.at(sdk), theirs = rates.at(plain);
    printf("%-16s SDK %8.1f MB/s   plain send %8.1f MB/s   SDK/plain %5.1f%%\n", what, ours / 1e6,
           theirs / 1e6, 100.0 * ours / theirs);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    PictureCommand(); // caught before any timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintComparison("picture", "picture sdk", "picture plain");
    PrintComparison("picture command", "picture command sdk", "picture plain");
    PrintComparison("text", "text sdk", "text plain");
    unlink(PictureFile().c_str());
    return 0;
}
