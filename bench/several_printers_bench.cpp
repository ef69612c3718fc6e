// N network printers at once against one, on loopback: each printer a receiver of its own that
// drains as fast as it can, each fed 1 MB of receipt text through PrintTransmit by a thread of
// its own on its own printer handle. An iteration ends when every receiver has every byte. The
// same N printers with one lock held around every send until its printer has the bytes (one
// printer at a time, as one process-wide lock would have it) are measured beside them. The
// aggregate rates and their share of one printer's rate are printed after the run.
#include "loopback_receiver.h"
#include "orvelprintsdk.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kBytesPerPrinter = 1u << 20;

const std::vector<char>& Text() {
    static const std::vector<char> text = [] {
        const std::string line = "2 x Cappuccino large        7.80 EUR  Till 3  22.12.2026\n";
        std::vector<char> bytes;
        while (bytes.size() < kBytesPerPrinter)
            bytes.insert(bytes.end(), line.begin(), line.end());
        bytes.resize(kBytesPerPrinter);
        return bytes;
    }();
    return text;
}

// Aggregate bytes per second of each benchmark's run, for the comparison after the run.
std::map<std::string, double>& Rates() {
    static std::map<std::string, double> rates;
    return rates;
}

// N receivers and a printer handle on each, for one benchmark run.
class PrinterRow {
  public:
    explicit PrinterRow(int count) {
        for (int i = 0; i < count; ++i) {
            receivers_.push_back(std::make_unique<DrainingReceiver>());
            handles_.push_back(OpenPrinterHandle(receivers_.back()->uri().c_str()));
            if (handles_.back() == nullptr) throw std::runtime_error("cannot open a printer");
        }
    }
    ~PrinterRow() {
        for (OrvelPrinter* handle : handles_)
            ClosePrinterHandle(handle);
    }
    size_t size() const { return handles_.size(); }
    OrvelPrinter* handle(size_t i) const { return handles_[i]; }
    const DrainingReceiver& receiver(size_t i) const { return *receivers_[i]; }

  private:
    std::vector<std::unique_ptr<DrainingReceiver>> receivers_;
    std::vector<OrvelPrinter*> handles_;
};

// Each iteration: one thread per printer sends the text on it (one at a time with oneLock,
// each until its receiver has it all), then waits until every receiver has it all.
void Measure(benchmark::State& state, bool oneLock) {
    PrinterRow row(static_cast<int>(state.range(0)));
    std::mutex processWide;
    double seconds = 0;
    for (auto _ : state) {
        std::vector<unsigned long long> targets;
        for (size_t i = 0; i < row.size(); ++i)
            targets.push_back(row.receiver(i).received() + kBytesPerPrinter);
        std::atomic<int> failures{0};
        const auto start = Clock::now();
        std::vector<std::thread> threads;
        for (size_t i = 0; i < row.size(); ++i)
            threads.emplace_back([&, i] {
                SetCurrentPrinter(row.handle(i));
                std::unique_lock<std::mutex> lock(processWide, std::defer_lock);
                if (oneLock) lock.lock();
                failures += PrintTransmit(const_cast<char*>(Text().data()),
                                          static_cast<int>(Text().size())) != 0;
                // A printer slower than the link's buffers takes the last byte about when the
                // write ends: the lock is held until then.
                if (oneLock) row.receiver(i).waitFor(targets[i]);
            });
        for (std::thread& thread : threads)
            thread.join();
        bool arrived = failures == 0;
        for (size_t i = 0; i < row.size() && arrived; ++i)
            arrived = row.receiver(i).waitFor(targets[i]);
        if (!arrived) {
            state.SkipWithError("a send failed or its bytes did not all arrive");
            break;
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(elapsed);
        seconds += elapsed;
    }
    const double bytes = static_cast<double>(state.iterations() * row.size() * kBytesPerPrinter);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    if (seconds > 0)
        Rates()[(oneLock ? "one lock, " : "at once, ") + std::to_string(row.size())] =
            bytes / seconds;
}

void BM_PrintersAtOnce(benchmark::State& state) {
    Measure(state, false);
}
void BM_PrintersUnderOneLock(benchmark::State& state) {
    Measure(state, true);
}

BENCHMARK(BM_PrintersAtOnce)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseManualTime();
BENCHMARK(BM_PrintersUnderOneLock)->Arg(2)->Arg(4)->Arg(8)->UseManualTime();

void PrintComparison() {
    const auto one = Rates().find("at once, 1");
    if (one == Rates().end()) return;
    std::printf("\naggregate rate against one printer (%.0f MB/s):\n", one->second / 1e6);
    for (const auto& [name, rate] : Rates())
        std::printf("  %-16s %8.0f MB/s  %5.2f x\n", name.c_str(), rate / 1e6, rate / one->second);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintComparison();
    return 0;
}
