// CQR_Encode against libqrencode on the same inputs: level M, automatic version (and mask).
#include "qrencode/qr_encode.h"

#include <benchmark/benchmark.h>
#include <qrencode.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

// 60 bytes.
std::string Url() {
    // The lower-case letters are outside QR's alphanumeric set, so this input needs byte mode.
    return "https://shop.example.com/receipt/2026/1222/store-0815?id=481";
}

// One pass over the lines gives 261 characters, so a second pass follows and the 522 are cut to
// 300.
std::string ReceiptText() {
    std::string text;
    const char* lines[] = {"ORVEL COFFEE BAR  Till 3  22.12.2026 16:42\n",
                           "2 x Cappuccino large        7.80 EUR\n",
                           "1 x Croissant (butter)      2.10 EUR\n",
                           "1 x Mineral water 0.5l      1.90 EUR\n",
                           "VAT 19%: 1.88  Total: 11.80 EUR  Card ****4711\n",
                           "Thank you - see you soon! www.orvel-coffee.example/feedback\n"};
    while (text.size() < 300)
        for (const char* line : lines)
            text += line;
    text.resize(300);
    return text;
}

// Steps by 7 within each ten (0, 7, 4, 1, 8, ...) and shifts by one for the next, which starts at
// 1. Digits alone allow QR's compact numeric mode.
std::string Digits() {
    std::string digits;
    for (int i = 0; i < 1000; ++i)
        digits += static_cast<char>('0' + (i * 7 + i / 10) % 10);
    return digits;
}

// A linear congruential generator with a fixed seed, so every run encodes the same bytes; the
// state wraps modulo 2^32. Bits 16 to 23 are taken because the lowest bits of such a generator
// repeat after short periods.
std::string BinaryBytes() {
    std::string bytes;
    uint32_t state = 12345;
    for (int i = 0; i < 2000; ++i) {
        state = state * 1103515245u + 12345u;
        bytes += static_cast<char>((state >> 16) & 0xFF);
    }
    return bytes;
}

// All four inputs are built on the first call, which both benchmarks make before their timed
// loops. which must be 0 to 3.
const std::string& Input(int which) {
    static const std::string inputs[] = {Url(), ReceiptText(), Digits(), BinaryBytes()};
    return inputs[which];
}

// Same order as the array in Input, since one index selects both the data and its label.
const char* kNames[] = {"url60", "receipt300", "digits1000", "binary2000"};

// One encoder object serves all iterations, so creating it is not timed; the label shows the
// version left by the last encode.
void BM_CQR_Encode(benchmark::State& state) {
    const std::string& data = Input(static_cast<int>(state.range(0)));
    auto qr = std::make_unique<CQR_Encode>();
    for (auto _ : state) {
        int ok = qr->EncodeData(kQrLevelM, 0, 1, -1, data.data(), static_cast<int>(data.size()));
        if (!ok) state.SkipWithError("encoding failed");
        benchmark::DoNotOptimize(qr->m_byMatrix);
    }
    state.SetLabel(std::string(kNames[state.range(0)]) + " v" + std::to_string(qr->m_iVersion));
}

// Each iteration includes the library's allocation and release of its result. The version is
// copied out because the symbol is freed before the label is made.
void BM_libqrencode(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const std::string& data = Input(which);
    int version = 0;
    for (auto _ : state) {
        // Binary data may hold zero bytes, so it goes in as data rather than a string.
        QRcode* code = which == 3
                           ? QRcode_encodeData(static_cast<int>(data.size()),
                                               reinterpret_cast<const unsigned char*>(data.data()),
                                               0, QR_ECLEVEL_M)
                           : QRcode_encodeString(data.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
        // Leaves the loop at once, since the lines below dereference code.
        if (code == nullptr) {
            state.SkipWithError("encoding failed");
            break;
        }
        version = code->version;
        benchmark::DoNotOptimize(code->data);
        QRcode_free(code);
    }
    state.SetLabel(std::string(kNames[which]) + " v" + std::to_string(version));
}

} // namespace

// Each input runs with both encoders side by side; compare the median rows.
BENCHMARK(BM_CQR_Encode)->DenseRange(0, 3)->Repetitions(9)->ReportAggregatesOnly(true);
// DenseRange includes both ends, so the indices 0 to 3 cover the four inputs.
BENCHMARK(BM_libqrencode)->DenseRange(0, 3)->Repetitions(9)->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
