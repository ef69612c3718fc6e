// Every text the filter reports to CUPS (ERROR: and INFO: lines on standard error), in one place.
#ifndef ORVEL_CUPS_FILTER_FILTER_MESSAGES_H
#define ORVEL_CUPS_FILTER_FILTER_MESSAGES_H

#include <string>

namespace filter_messages {

// Gives fixed texts as constants, which need no allocation, and declares functions for those that
// depend on the page, the raster header or a path. The functions take header fields as plain
// unsigned numbers, so a value outside the CUPS enumerations can still be printed as it was read.
constexpr const char* kUsage = "Usage: rastertoorvel job-id user title copies options [file]";
constexpr const char* kNoPage = "The raster stream holds no page header that can be read";
constexpr const char* kNotRaster = "The input is not a CUPS raster stream";
constexpr const char* kCannotWrite = "Cannot write to the printer";
constexpr const char* kCancelled = "Job cancelled";

std::string CannotOpen(const char* path);
std::string RasterEnds(int page, unsigned row, unsigned rows);
// Also the text for a width of 0, which CheckPageFormat refuses in the same test.
std::string TooWide(int page, unsigned width, int dotsPerLine);
std::string NoRows(int page);
std::string TooLong(int page, unsigned rows, unsigned maxRows);
std::string UnknownFormat(int page, unsigned bitsPerPixel, unsigned colorSpace);
std::string ColourCount(int page, unsigned numColors, unsigned colorSpace);
std::string PixelBits(int page, unsigned bitsPerColor, unsigned bitsPerPixel);
std::string NotChunked(int page, unsigned colorOrder);
std::string LineLength(int page, unsigned bytesPerLine, unsigned width, unsigned bitsPerPixel);
std::string NoMemory(int page);
// pages is the number of the page before the bad data, not of the page that failed.
std::string TrailingData(int pages);

} // namespace filter_messages

#endif
