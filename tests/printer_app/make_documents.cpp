// Writes the documents the printer application's test prints into a folder: a receipt as PNG
// and as JPEG (a black bar 400 dots wide, 80 rows high, in a white margin of 20), a PWG
// raster page of the same bar in 8-bit gray at 203 dpi on the 72 mm roll (575 dots wide), and
// a light gray field between two black rows for the dithering methods (gray.png).
// With --count-dots PNG: prints how many of a receipt picture's pixels are dark.
#include "image_fixtures.h"

#include <cups/raster.h>
#include <png.h>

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

// 200 x 64: the first and last rows black, the rest gray 160 (white under a threshold at 128).
Bytes GrayField() {
    Bytes rows;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 200; ++x)
            rows.push_back(y == 0 || y == 63 ? 0 : 160);
    return rows;
}

int CountDots(const char* path) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return -1;
    image.format = PNG_FORMAT_GRAY;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return -1;
    int dark = 0;
    for (unsigned char pixel : pixels)
        dark += pixel < 128;
    return dark;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc == 3 && std::string(argv[1]) == "--count-dots") {
        const int dots = CountDots(argv[2]);
        if (dots < 0) return 1;
        std::printf("%d\n", dots);
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: printer_app_make_documents FOLDER | --count-dots PNG\n");
        return 2;
    }
    const std::string folder = argv[1];
    const Bytes gray = GrayRows();
    try {
        WritePng(folder + "/receipt.png", kWidth, kHeight, 0, 8, gray);
        WriteJpeg(folder + "/receipt.jpg", kWidth, kHeight, 1, gray);
        WritePng(folder + "/gray.png", 200, 64, 0, 8, GrayField());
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
