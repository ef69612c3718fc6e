// UTF-8 text to code table bytes: 1 MB of text of several kinds through the encoder that
// PrintStringUtf8 uses, in MB of UTF-8 per second, beside the fastest printer link (1 MB/s).
// Mixed: words of Western and Central European, Cyrillic, Greek and Chinese in turn, a table
// switch or two at nearly every word. Switching every character: the worst case for commands.
// The one-time building of the tables from iconv is timed and printed first.
#include "commands/utf8_encoding.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

constexpr size_t kTextBytes = 1 << 20;

std::string Megabyte(const std::string& unit) {
    std::string text;
    while (text.size() + unit.size() <= kTextBytes)
        text += unit;
    return text;
}

void Encode(benchmark::State& state, const std::string& unit) {
    const std::string text = Megabyte(unit);
    const CodePageState pc437 = {0, 0, TwoByteMode::kOff};
    size_t out = 0;
    for (auto _ : state) {
        EncodedText encoded = EncodeUtf8Text(text.data(), text.size(), pc437, pc437);
        out = encoded.bytes.size();
        benchmark::DoNotOptimize(encoded.bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["out_per_in"] = double(out) / double(text.size());
}

void BM_Ascii(benchmark::State& state) {
    Encode(state, "Total 12.50 EUR, thank you for shopping with us. ");
}
void BM_WesternEuropean(benchmark::State& state) {
    Encode(state, "Café Müller 5 € Smørrebrød, Crème brûlée à la carte. ");
}
void BM_MixedScripts(benchmark::State& state) {
    Encode(state, "Müller € Łódź Привет Ωμέγα 你好，世界 Žluťoučký kůň Καλημέρα ");
}
void BM_Chinese(benchmark::State& state) {
    Encode(state, "你好，世界。收据打印机的中文文本测试。");
}
void BM_SwitchingEveryCharacter(benchmark::State& state) {
    Encode(state, "€П€Ω你");
}

BENCHMARK(BM_Ascii)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WesternEuropean)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixedScripts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Chinese)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchingEveryCharacter)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const auto start = std::chrono::steady_clock::now();
    PrepareUtf8Tables();
    const std::chrono::duration<double, std::milli> built =
        std::chrono::steady_clock::now() - start;
    std::printf("tables built from iconv in %.1f ms; the fastest printer link takes 1 MB/s\n",
                built.count());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
