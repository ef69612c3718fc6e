// Writes the documents the printer application's test prints into a folder: a receipt as PNG
// and as JPEG (a black bar 400 dots wide, 80 rows high, in a white margin of 20), and a PWG
// raster page of the same bar in 8-bit gray at 203 dpi on the 72 mm roll (575 dots wide).
#include "image_fixtures.h"

#include <cups/raster.h>

#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 440;
constexpr int kHeight = 120;

bool InBar(int x, int y) {
    return x >= 20 && x < 420 && y >= 20 && y < 100;
}

Bytes GrayRows() {
    Bytes rows;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            rows.push_back(InBar(x, y) ? 0 : 255);
    return rows;
}

bool WritePwg(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE_PWG);
    cups_page_header2_t header;
    pwg_media_t* media = pwgMediaForSize(7200, 20000);
    bool ok =
        raster != nullptr && media != nullptr &&
        cupsRasterInitPWGHeader(&header, media, "sgray_8", 203, 203, "one-sided", nullptr) != 0;
    ok = ok && cupsRasterWriteHeader2(raster, &header) != 0;
    std::vector<unsigned char> line(header.cupsBytesPerLine);
    for (unsigned y = 0; ok && y < header.cupsHeight; ++y) {
        for (unsigned x = 0; x < header.cupsWidth; ++x) {
            line[x] = InBar(static_cast<int>(x), static_cast<int>(y)) ? 0 : 255;
        }
        ok = cupsRasterWritePixels(raster, line.data(), header.cupsBytesPerLine) ==
             header.cupsBytesPerLine;
    }
    if (raster != nullptr) cupsRasterClose(raster);
    return close(fd) == 0 && ok;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: printer_app_make_documents FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const Bytes gray = GrayRows();
    try {
        WritePng(folder + "/receipt.png", kWidth, kHeight, 0, 8, gray);
        WriteJpeg(folder + "/receipt.jpg", kWidth, kHeight, 1, gray);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    if (!WritePwg(folder + "/receipt-sgray.pwg")) {
        std::fprintf(stderr, "cannot write the PWG raster page\n");
        return 1;
    }
    return 0;
}
