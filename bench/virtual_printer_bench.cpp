// The virtual printer rendering a 2 m receipt (about 16000 dot rows at 203 dpi) as an
// application sends it: text lines in several styles, GS v 0 and ESC * pictures, GS ( L
// graphics, linear barcodes, and QR and PDF417 symbols through GS ( k. Each iteration interprets
// the whole stream and finishes the receipt:
//   virtual_printer_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "virtual_printer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t ESC = 0x1B, GS = 0x1D, LF = 0x0A;
constexpr int kReceiptDots = 2000 * 8; // 2 m at 8 dots per millimetre

void Append(Bytes* out, const Bytes& bytes) {
    out->insert(out->end(), bytes.begin(), bytes.end());
}
void Append(Bytes* out, const std::string& text) {
    out->insert(out->end(), text.begin(), text.end());
}

Bytes SymbolFunction(uint8_t kind, uint8_t fn, const std::string& parameters) {
    const size_t count = parameters.size() + 2;
    Bytes bytes = {GS, '(', 'k', uint8_t(count), uint8_t(count >> 8), kind, fn};
    Append(&bytes, parameters);
    return bytes;
}

// One section of about 1000 dot rows; the receipt repeats it with other data.
void AppendSection(Bytes* out, int number, std::mt19937* random) {
    const std::string n = std::to_string(number);
    Append(out, Bytes{ESC, '!', 0x30});
    Append(out, "Order " + n);
    Append(out, Bytes{LF, ESC, '!', 0x00, ESC, 'E', 1});
    Append(out, "Item                         Qty      Price");
    Append(out, Bytes{LF, ESC, 'E', 0});
    for (int line = 0; line < 8; ++line) {
        Append(out, "Coffee " + n + "-" + std::to_string(line) + "                    2      3.50");
        Append(out, Bytes{LF});
    }
    // A 384 x 120 raster picture of noise and a 200-dot column picture in 24-dot strips.
    Append(out, Bytes{GS, 'v', '0', 0, 48, 0, 120, 0});
    for (int i = 0; i < 48 * 120; ++i)
        out->push_back(uint8_t((*random)()));
    Append(out, Bytes{ESC, '3', 24});
    for (int strip = 0; strip < 5; ++strip) {
        Append(out, Bytes{ESC, '*', 33, 200, 0});
        for (int i = 0; i < 3 * 200; ++i)
            out->push_back(uint8_t((*random)()));
        out->push_back(LF);
    }
    Append(out, Bytes{ESC, '2'});
    // Graphics stored and printed: 256 x 64.
    const size_t count = 10 + 32 * 64;
    Append(out, Bytes{GS, '8', 'L', uint8_t(count), uint8_t(count >> 8), 0, 0, 48, 112, 48, 1, 1,
                      49, 0, 1, 64, 0});
    for (int i = 0; i < 32 * 64; ++i)
        out->push_back(uint8_t((*random)()));
    Append(out, Bytes{GS, '(', 'L', 2, 0, 48, 50});
    // A CODE128 barcode, a QR code and a PDF417 symbol.
    const std::string code = "{BORDER-" + n;
    Append(out, Bytes{GS, 'h', 80, GS, 'w', 2, GS, 'H', 2, GS, 'k', 73, uint8_t(code.size())});
    Append(out, code);
    const std::string url = "https://example.com/receipt/" + n;
    Append(out, SymbolFunction(49, 67, std::string(1, char(6))));
    Append(out, SymbolFunction(49, 80, "0" + url));
    Append(out, SymbolFunction(49, 81, "0"));
    Append(out, SymbolFunction(48, 80, "0Order " + n + ", 2 x Coffee 3.50 EUR; thank you!"));
    Append(out, SymbolFunction(48, 81, "0"));
    Append(out, Bytes{LF});
}

Bytes LongReceipt(int* sections) {
    std::mt19937 random(2026);
    Bytes stream = {ESC, '@'};
    *sections = 0;
    // Enough sections for 2 m of paper, measured on the printer itself.
    while (true) {
        AppendSection(&stream, ++*sections, &random);
        VirtualPrinter measure;
        measure.Feed(stream);
        measure.Finish();
        if (measure.receipts().empty() || measure.receipts()[0].height() >= kReceiptDots) break;
        if (*sections > 100) break;
    }
    Append(&stream, Bytes{GS, 'V', 0});
    return stream;
}

void BM_TwoMetreReceipt(benchmark::State& state) {
    int sections = 0;
    const Bytes stream = LongReceipt(&sections);
    int height = 0;
    for (auto _ : state) {
        VirtualPrinter printer;
        printer.Feed(stream);
        printer.Finish();
        height = printer.receipts().empty() ? 0 : printer.receipts()[0].height();
        benchmark::DoNotOptimize(height);
    }
    state.counters["rows"] = height;
    state.counters["sections"] = sections;
    state.counters["bytes"] = double(stream.size());
}
BENCHMARK(BM_TwoMetreReceipt)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
