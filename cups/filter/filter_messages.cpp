/*
 * Builds the texts that carry page numbers, sizes or a path. Each function passes its arguments to
 * Format, which prints them into a fixed buffer and returns a std::string, so the caller owns the
 * text and nothing is shared between calls. CheckPageFormat returns many of these strings as its
 * reason for refusing a page.
 */
#include "filter_messages.h"

#include <cstdarg>
#include <cstdio>

namespace filter_messages {

namespace {

// The attribute makes the compiler check each call's arguments against its format string, which
// plain variadic arguments would not get. vsnprintf cuts the text at 255 characters and ends it
// with a null.
__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

} // namespace

std::string CannotOpen(const char* path) {
    // The path is cut to 150 bytes so that the closing quote still fits in Format's buffer.
    return Format("Cannot open the raster file '%.150s'", path);
}

std::string RasterEnds(int page, unsigned row, unsigned rows) {
    return Format("Page %d: the raster data ends or is corrupt at row %u of %u", page, row, rows);
}

std::string TooWide(int page, unsigned width, int dotsPerLine) {
    return Format("Page %d is %u dots wide; the printer prints %d", page, width, dotsPerLine);
}

std::string NoRows(int page) {
    return Format("Page %d has no rows", page);
}

std::string TooLong(int page, unsigned rows, unsigned maxRows) {
    // The "3 m" is fixed text while maxRows is an argument: a change to kMaxPageRows needs this
    // wording changed too.
    return Format("Page %d is %u rows long; the longest page is %u rows (3 m)", page, rows,
                  maxRows);
}

std::string UnknownFormat(int page, unsigned bitsPerPixel, unsigned colorSpace) {
    return Format("Page %d has %u-bit pixels in colour space %u; the printer takes 1-bit or "
                  "8-bit gray or black",
                  page, bitsPerPixel, colorSpace);
}

std::string ColourCount(int page, unsigned numColors, unsigned colorSpace) {
    return Format("Page %d has %u colours in colour space %u; gray or black has 1", page, numColors,
                  colorSpace);
}

std::string PixelBits(int page, unsigned bitsPerColor, unsigned bitsPerPixel) {
    return Format("Page %d has %u-bit colour in %u-bit pixels; a gray or black pixel is one "
                  "colour",
                  page, bitsPerColor, bitsPerPixel);
}

std::string NotChunked(int page, unsigned colorOrder) {
    return Format("Page %d has colour order %u; the printer takes chunked pixels (order 0)", page,
                  colorOrder);
}

std::string LineLength(int page, unsigned bytesPerLine, unsigned width, unsigned bitsPerPixel) {
    return Format("Page %d: %u bytes per line do not hold %u pixels of %u bits", page, bytesPerLine,
                  width, bitsPerPixel);
}

std::string NoMemory(int page) {
    return Format("Page %d: not enough memory", page);
}

std::string TrailingData(int pages) {
    return Format("The raster stream is corrupt after page %d", pages);
}

} // namespace filter_messages
