// PDF417 encode-and-draw: Data1PrintPDF417Bmp against zint's encoder drawing into its in-memory
// bitmap, on the same data (100 bytes of text, 250 random bytes). Compare the medians:
//   pdf417_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include "orvelprintdata1.h"

#include <benchmark/benchmark.h>
#include <zint.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> TextData() {
    const std::string unit = "Order 1234, 2 x Coffee 3.50 EUR; thank you! ";
    std::string text;
    while (text.size() < 100)
        text += unit;
    text.resize(100);
    return std::vector<unsigned char>(text.begin(), text.end());
}

std::vector<unsigned char> RandomData() {
    std::mt19937 generator(417);
    std::vector<unsigned char> bytes(250);
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(generator() & 0xFF);
    return bytes;
}

std::string ToHex(const std::vector<unsigned char>& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char b : bytes) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

// Ours: module width 2, the full surface height, the default 10 columns.
void OursEncodeAndDraw(benchmark::State& state, const std::vector<unsigned char>& data) {
    const std::string hex = ToHex(data);
    for (auto _ : state) {
        int n = Data1PrintPDF417Bmp(2, 240, 0, 0, 0, hex.c_str());
        if (n <= 8) state.SkipWithError("no symbol");
        benchmark::DoNotOptimize(Data1GetPrintDataL());
    }
    Data1Release();
}

// zint: the same data in binary mode, 10 columns, drawn into its bitmap.
void ZintEncodeAndDraw(benchmark::State& state, const std::vector<unsigned char>& data) {
    zint_symbol* symbol = ZBarcode_Create();
    for (auto _ : state) {
        ZBarcode_Clear(symbol);
        symbol->symbology = BARCODE_PDF417;
        symbol->input_mode = DATA_MODE;
        symbol->option_2 = 10;
        if (ZBarcode_Encode_and_Buffer(symbol, data.data(), static_cast<int>(data.size()), 0) >= 5)
            state.SkipWithError(symbol->errtxt);
        benchmark::DoNotOptimize(symbol->bitmap);
    }
    ZBarcode_Delete(symbol);
}

void BM_Ours_Text100(benchmark::State& state) {
    OursEncodeAndDraw(state, TextData());
}
void BM_Zint_Text100(benchmark::State& state) {
    ZintEncodeAndDraw(state, TextData());
}
void BM_Ours_Random250(benchmark::State& state) {
    OursEncodeAndDraw(state, RandomData());
}
void BM_Zint_Random250(benchmark::State& state) {
    ZintEncodeAndDraw(state, RandomData());
}

BENCHMARK(BM_Ours_Text100);
BENCHMARK(BM_Zint_Text100);
BENCHMARK(BM_Ours_Random250);
BENCHMARK(BM_Zint_Random250);

} // namespace

BENCHMARK_MAIN();
