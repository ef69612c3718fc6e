// The CUPS raster filter converting an A4-length receipt page (576 x 2339 dots: 292.6 mm at
// 203 dpi) into the printer's commands: 1-bit pages copied into bands with blank rows fed, and
// 8-bit gray pages dithered (Floyd-Steinberg) first, each as a plain and a compressed stream
// (gstoraster writes compressed ones); then the rastertoorvel program itself on such a file.
// A printer at 250 mm/s needs 292.6 / 250 = 1.17 s for the page (the print_s counter).
//   cups_filter_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "raster_fixtures.h"
#include "raster_job.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr unsigned kWidth = 576;
constexpr unsigned kHeight = 2339;
constexpr double kPrintSeconds = 292.6 / 250.0;

// Receipt-like: bands of 24 rows of text-dense dots with 8 blank rows between them.
unsigned ReceiptDot(unsigned x, unsigned y) {
    if (y % 32 >= 24) return 0;
    return ((x * 2654435761u) ^ (y * 40503u)) >> 29 & 1;
}

RasterPage Page(unsigned bits) {
    RasterPage page;
    page.width = kWidth;
    page.height = kHeight;
    page.bits = bits;
    if (bits == 1) {
        page.value = ReceiptDot;
    } else {
        page.space = CUPS_CSPACE_SW; // a photo: a gradient across with a wave down
        page.value = [](unsigned x, unsigned y) { return (x * 255 / kWidth + y % 200) % 256; };
    }
    return page;
}

class CountingSink : public ByteSink {
  public:
    bool Write(const unsigned char*, size_t count) override {
        bytes += count;
        return true;
    }
    size_t bytes = 0;
};

void Convert(benchmark::State& state, unsigned bits, cups_mode_t mode) {
    const Bytes stream = WriteRaster({Page(bits)}, mode);
    FilterOptions options;
    size_t sent = 0;
    for (auto _ : state) {
        CountingSink sink;
        const JobOutcome outcome = ConvertRasterBytes(stream.data(), stream.size(), options, sink);
        if (outcome.result != JobOutcome::kPrinted) state.SkipWithError(outcome.error.c_str());
        sent = sink.bytes;
        benchmark::DoNotOptimize(sent);
    }
    state.counters["stream_bytes"] = static_cast<double>(stream.size());
    state.counters["command_bytes"] = static_cast<double>(sent);
    state.counters["print_s"] = kPrintSeconds;
}

void OneBitPlain(benchmark::State& state) {
    Convert(state, 1, CUPS_RASTER_WRITE);
}
void OneBitCompressed(benchmark::State& state) {
    Convert(state, 1, CUPS_RASTER_WRITE_COMPRESSED);
}
void GrayPlain(benchmark::State& state) {
    Convert(state, 8, CUPS_RASTER_WRITE);
}
void GrayCompressed(benchmark::State& state) {
    Convert(state, 8, CUPS_RASTER_WRITE_COMPRESSED);
}

// The whole program as CUPS starts it, output to /dev/null.
void Program(benchmark::State& state) {
    char raster[] = "/tmp/cups_filter_bench-XXXXXX";
    const int fd = mkstemp(raster);
    const Bytes stream = WriteRaster({Page(8)}, CUPS_RASTER_WRITE_COMPRESSED);
    if (fd < 0 || write(fd, stream.data(), stream.size()) != static_cast<ssize_t>(stream.size())) {
        state.SkipWithError("cannot write the page");
        return;
    }
    close(fd);
    for (auto _ : state) {
        const pid_t child = fork();
        if (child == 0) {
            if (freopen("/dev/null", "w", stdout) == nullptr ||
                freopen("/dev/null", "w", stderr) == nullptr)
                _exit(126);
            setenv("PPD", ORVEL_PPD_80, 1);
            execl(RASTERTOORVEL, "rastertoorvel", "1", "bench", "page", "1", "", raster,
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("filter failed");
    }
    unlink(raster);
    state.counters["print_s"] = kPrintSeconds;
}

BENCHMARK(OneBitPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(OneBitCompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(GrayPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(GrayCompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(Program)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
