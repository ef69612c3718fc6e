// The raster pages the filter takes and their rows as printer dots: 1-bit rows of black (K) or
// luminance (W, sW) are copied or inverted; 8-bit rows are dithered by libmonobmp.
#ifndef ORVEL_CUPS_FILTER_PAGE_DOTS_H
#define ORVEL_CUPS_FILTER_PAGE_DOTS_H

#include <cups/raster.h>

#include <string>

struct OneBitDllDither;

// The longest page: 3 m of paper at 203 dpi (the PPD's largest custom length).
constexpr unsigned kMaxPageRows = 24000;

// The fields of a page header that the filter reads, as plain numbers: a stream may hold any
// value, in the enumerations too.
struct PageFormat {
    unsigned width = 0;
    unsigned height = 0;
    unsigned bitsPerColor = 0;
    unsigned bitsPerPixel = 0;
    unsigned numColors = 0;
    unsigned bytesPerLine = 0;
    unsigned colorOrder = 0;
    unsigned colorSpace = 0;
};
// From a header as libcups filled it in.
PageFormat FormatOf(const cups_page_header2_t& header);
// From a header's bytes in the stream; swapped: in the other byte order than this machine's.
PageFormat FormatOf(const unsigned char* header, bool swapped);

// Empty when the page can be printed on a line of dotsPerLine dots, else why not (the text of
// an ERROR: line; pageNumber from 1).
std::string CheckPageFormat(const PageFormat& format, int dotsPerLine, int pageNumber);

class PageDots {
  public:
    PageDots() = default;
    ~PageDots();
    PageDots(const PageDots&) = delete;
    PageDots& operator=(const PageDots&) = delete;

    // A page that CheckPageFormat accepted; 8-bit rows are dithered by ditherMethod
    // (libmonobmp's numbers). False when the ditherer cannot be made.
    bool Begin(const PageFormat& format, int ditherMethod);
    // One raster row (bytesPerLine bytes, overwritten) to bytesPerRow() bytes of dots,
    // bit 7 the leftmost, 1 = printed, the bits right of the page 0.
    void Convert(unsigned char* raster, unsigned char* dots);
    int bytesPerRow() const { return bytesPerRow_; }

  private:
    void EndDither();

    bool eightBit_ = false;
    bool blackIsOne_ = false; // K: 1 (or 255) is black; W and sW: 0 is black
    unsigned width_ = 0;
    int bytesPerRow_ = 0;
    unsigned char lastByteMask_ = 0xFF;
    OneBitDllDither* dither_ = nullptr;
};

#endif
