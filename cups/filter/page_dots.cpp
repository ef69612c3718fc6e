/*
 * Decides whether a raster page can be printed and turns its rows into printer dots. FormatOf
 * reads the header fields, CheckPageFormat tests them, and only an accepted format may go to
 * PageDots::Begin, which sets up the state that Convert uses for each row of that page. Begin may
 * be called again for the next page.
 */
#include "page_dots.h"

#include "filter_messages.h"

#include <monobmp.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Begin tests only for K and treats the rest as luminance, so a space added here must have 0 as
// black.
bool IsGrayOrBlack(unsigned colorSpace) {
    return colorSpace == CUPS_CSPACE_W || colorSpace == CUPS_CSPACE_SW ||
           colorSpace == CUPS_CSPACE_K;
}

// A 32-bit field of the header's bytes, by its offset in cups_page_header2_t.
unsigned Field(const unsigned char* header, size_t offset, bool swapped) {
    uint32_t value;
    // Copying the bytes works at any alignment, which a cast to a uint32_t pointer would not.
    memcpy(&value, header + offset, sizeof value);
    // Reverses the four bytes: a width of 576 read as 0x40020000 becomes 0x00000240.
    if (swapped)
        value = (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
    return value;
}

} // namespace

PageFormat FormatOf(const cups_page_header2_t& header) {
    return FormatOf(reinterpret_cast<const unsigned char*>(&header), false);
}

PageFormat FormatOf(const unsigned char* header, bool swapped) {
    using Header = cups_page_header2_t;
    // The bytes must reach through the last field read here, at its offset in the version 2
    // header.
    PageFormat format;
    format.width = Field(header, offsetof(Header, cupsWidth), swapped);
    format.height = Field(header, offsetof(Header, cupsHeight), swapped);
    format.bitsPerColor = Field(header, offsetof(Header, cupsBitsPerColor), swapped);
    format.bitsPerPixel = Field(header, offsetof(Header, cupsBitsPerPixel), swapped);
    format.numColors = Field(header, offsetof(Header, cupsNumColors), swapped);
    format.bytesPerLine = Field(header, offsetof(Header, cupsBytesPerLine), swapped);
    format.colorOrder = Field(header, offsetof(Header, cupsColorOrder), swapped);
    format.colorSpace = Field(header, offsetof(Header, cupsColorSpace), swapped);
    return format;
}

std::string CheckPageFormat(const PageFormat& format, int dotsPerLine, int pageNumber) {
    namespace m = filter_messages;
    const unsigned bits = format.bitsPerPixel;
    if ((bits != 1 && bits != 8) || !IsGrayOrBlack(format.colorSpace))
        return m::UnknownFormat(pageNumber, bits, format.colorSpace);
    // Gray and black have one colour, so a pixel is that colour's bits. A count of 0 is one not
    // given (older writers leave it out), which libcups reads as the colour space's own count.
    if (format.numColors > 1)
        return m::ColourCount(pageNumber, format.numColors, format.colorSpace);
    if (format.bitsPerColor != bits) return m::PixelBits(pageNumber, format.bitsPerColor, bits);
    if (format.colorOrder != CUPS_ORDER_CHUNKED)
        return m::NotChunked(pageNumber, format.colorOrder);
    if (format.height == 0) return m::NoRows(pageNumber);
    // A width of 0 must be refused, as Convert always writes to the row's last byte.
    if (format.width == 0 || format.width > static_cast<unsigned>(dotsPerLine))
        return m::TooWide(pageNumber, format.width, dotsPerLine);
    if (format.height > kMaxPageRows) return m::TooLong(pageNumber, format.height, kMaxPageRows);
    // Rows must be packed without padding: 570 one-bit pixels need (570 + 7) / 8 = 72 bytes. The
    // width is already bounded by dotsPerLine, which keeps a huge header value from wrapping the
    // product.
    if (format.bytesPerLine != (format.width * bits + 7) / 8)
        return m::LineLength(pageNumber, format.bytesPerLine, format.width, bits);
    return {};
}

PageDots::~PageDots() {
    EndDither();
}

// Clearing the pointer keeps a later Begin or the destructor from freeing the same ditherer twice.
void PageDots::EndDither() {
    OneBitDllDitherFree(dither_);
    dither_ = nullptr;
}

bool PageDots::Begin(const PageFormat& format, int ditherMethod) {
    EndDither();
    eightBit_ = format.bitsPerPixel == 8;
    blackIsOne_ = format.colorSpace == CUPS_CSPACE_K;
    width_ = format.width;
    bytesPerRow_ = static_cast<int>((width_ + 7) / 8);
    // From 0 to 7 unused bits at the right end. A width of 570 takes 72 bytes, leaves 6 spare bits
    // and gives the mask 0xC0.
    const unsigned spare = bytesPerRow_ * 8 - width_;
    lastByteMask_ = static_cast<unsigned char>(0xFF << spare);
    // One-bit rows need no ditherer, so dither_ stays null and Convert does not touch it.
    if (!eightBit_) return true;
    dither_ = OneBitDllDitherCreate(ditherMethod, static_cast<int>(width_));
    return dither_ != nullptr;
}

void PageDots::Convert(unsigned char* raster, unsigned char* dots) {
    if (eightBit_) {
        // The ditherer takes 0 as black and gives 1 for white.
        if (blackIsOne_)
            for (unsigned x = 0; x < width_; ++x)
                raster[x] = static_cast<unsigned char>(~raster[x]);
        // The row was inverted in place for K, so the caller's raster bytes no longer hold the
        // original pixels.
        OneBitDllDitherRow(dither_, raster, dots);
        for (int i = 0; i < bytesPerRow_; ++i)
            dots[i] = static_cast<unsigned char>(~dots[i]);
    } else if (blackIsOne_) {
        memcpy(dots, raster, bytesPerRow_);
    } else {
        for (int i = 0; i < bytesPerRow_; ++i)
            dots[i] = static_cast<unsigned char>(~raster[i]);
    }
    // Inverting turns zero padding bits into ones, which would print as black dots beyond the
    // page's right edge.
    dots[bytesPerRow_ - 1] &= lastByteMask_;
}
