// Time of the bicubic zoom and of the 8-bit table lookup on pictures up to the record's size.
#include "monobmp.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

struct RecordReleaser {
    void operator()(tagBITMAPINFO* rec) const {
        if (rec == nullptr) return;
        free(rec->fileHeader);
        free(rec->infoHeader);
        free(rec);
    }
};
using RecordPtr = std::unique_ptr<tagBITMAPINFO, RecordReleaser>;

// A record of side x side noisy pixels with headers, as readBMP would leave it.
RecordPtr NoisyRecord(int side) {
    RecordPtr rec(static_cast<tagBITMAPINFO*>(calloc(1, sizeof(tagBITMAPINFO))));
    rec->fileHeader = static_cast<BmpRecordFileHeader*>(calloc(1, sizeof(BmpRecordFileHeader)));
    rec->infoHeader = static_cast<BmpRecordInfoHeader*>(calloc(1, sizeof(BmpRecordInfoHeader)));
    rec->fileHeader->bfType = 0x4D42;
    rec->infoHeader->biWidth = side;
    rec->infoHeader->biHeight = side;
    std::mt19937 random(7);
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            for (int ch = 0; ch < 3; ++ch)
                rec->pixels[r][c][ch] = static_cast<unsigned char>(random());
    for (int i = 0; i < 256; ++i)
        for (int ch = 0; ch < 3; ++ch)
            rec->colorTable[i][ch] = static_cast<unsigned char>(random());
    return rec;
}

// Doubles a side x side picture (2000 doubles to the record's 4000 x 4000).
void BM_ZoomDouble(benchmark::State& state) {
    int side = static_cast<int>(state.range(0));
    RecordPtr rec = NoisyRecord(side);
    for (auto _ : state) {
        rec->infoHeader->biWidth = side;
        rec->infoHeader->biHeight = side;
        benchmark::DoNotOptimize(threeOrderZoom_2(rec.get(), 2.0, 2.0));
    }
    state.SetItemsProcessed(state.iterations() * 4 * side * side);
}
BENCHMARK(BM_ZoomDouble)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// Every pixel a colour of its own: the worst case of the nearest-entry search.
void BM_EightBitIndicesOfNewColours(benchmark::State& state) {
    int side = static_cast<int>(state.range(0));
    RecordPtr rec = NoisyRecord(side);
    std::vector<char> out(static_cast<size_t>((side + 3) / 4 * 4) * side);
    for (auto _ : state)
        benchmark::DoNotOptimize(adJustRGBby8ImageData(rec.get(), out.data()));
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_EightBitIndicesOfNewColours)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
