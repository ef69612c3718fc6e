// make_raster_seeds DIR: writes the raster fuzz target's seeds, an option byte and a stream each:
// 1-bit and 8-bit pages, every stream format, blank rows and tails, and streams cut short.
#include "raster_fixtures.h"
#include "test_files.h"

#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string dir = argv[1];
    const auto seed = [&](const std::string& name, uint8_t options, const Bytes& stream) {
        WriteFileBytes(dir + "/" + name, Concat({{options}, stream}));
    };
    const std::vector<RasterPage> lines = {ArtPage({"##", "..", "..", "#.", "..", ".."}),
                                           BlackPage(576, 70)};
    RasterPage gray;
    gray.width = 100;
    gray.height = 20;
    gray.bits = 8;
    gray.space = CUPS_CSPACE_SW;
    gray.value = [](unsigned x, unsigned y) { return (x * 5 + y * 11) % 256; };
    RasterPage black = gray;
    black.space = CUPS_CSPACE_K;
    seed("lines_uncompressed", 0x26, WriteRaster(lines));
    seed("lines_compressed", 0x40, WriteRaster(lines, CUPS_RASTER_WRITE_COMPRESSED));
    seed("lines_pwg", 0x83, WriteRaster(lines, CUPS_RASTER_WRITE_PWG));
    seed("gray_floyd_steinberg", 0x0E, WriteRaster({gray}, CUPS_RASTER_WRITE_COMPRESSED));
    seed("gray_k_atkinson", 0x16, WriteRaster({black, gray}));
    const Bytes whole = WriteRaster({gray, gray});
    seed("gray_cut_short", 0x1E, Bytes(whole.begin(), whole.end() - 700));
    return 0;
}
