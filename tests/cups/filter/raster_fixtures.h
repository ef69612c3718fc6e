// CUPS raster streams built for the filter's tests with libcups's own writer, and the filter's
// output read back as a list of whole commands.
#ifndef ORVEL_TESTS_CUPS_FILTER_RASTER_FIXTURES_H
#define ORVEL_TESTS_CUPS_FILTER_RASTER_FIXTURES_H

#include "escpos_bytes.h"

#include <cups/raster.h>

#include <functional>
#include <string>
#include <vector>

// One page: width x height pixels of bits (1 or 8) in colour space space. value(x, y) is the
// sample: 0 or 1 for 1 bit, 0-255 for 8 bits (K: 1/255 black; W, sW: 0 black).
struct RasterPage {
    unsigned width = 16;
    unsigned height = 1;
    unsigned bits = 1;
    cups_cspace_t space = CUPS_CSPACE_K;
    std::function<unsigned(unsigned x, unsigned y)> value = [](unsigned, unsigned) { return 1u; };
};

// 1-bit K pages from ASCII art, a row per string, '#' black: width 8 x the string length.
RasterPage ArtPage(const std::vector<std::string>& rows);
// A page of height rows, each black over its whole width (1 bit, K).
RasterPage BlackPage(unsigned width, unsigned height);

// The stream as libcups writes it (mode CUPS_RASTER_WRITE: uncompressed, native byte order).
Bytes WriteRaster(const std::vector<RasterPage>& pages, cups_mode_t mode = CUPS_RASTER_WRITE);
// Where page index's header starts in an uncompressed stream of these pages (after the sync word).
size_t HeaderOffset(const std::vector<RasterPage>& pages, size_t index);
// Overwrites one 32-bit field of the header at headerOffset (fieldOffset from offsetof).
void PatchHeader(Bytes& stream, size_t headerOffset, size_t fieldOffset, unsigned value);

// A command of the filter's output: ESC @, ESC p, ESC J, GS V B, GS v 0.
struct PrinterCommand {
    std::string text; // "@", "p0:50" (drawer, t1), "J24", "V", "v72x64" (bytes x rows)
    size_t offset = 0;
    Bytes rows; // GS v 0 only
};
// The output split into commands; false (with *error naming the offset) when it holds anything
// else or ends inside a command.
bool ReadCommands(const Bytes& output, std::vector<PrinterCommand>* commands, std::string* error);
// The commands' texts joined by spaces: "@ v2x1 J2 v2x1 V".
std::string CommandSummary(const Bytes& output);

#endif
