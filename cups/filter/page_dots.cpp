#include "page_dots.h"

#include "filter_messages.h"

#include <monobmp.h>

#include <cstring>

namespace {

bool IsGrayOrBlack(unsigned colorSpace) {
    return colorSpace == CUPS_CSPACE_W || colorSpace == CUPS_CSPACE_SW ||
           colorSpace == CUPS_CSPACE_K;
}

} // namespace

std::string CheckPageHeader(const cups_page_header2_t& header, int dotsPerLine, int pageNumber) {
    namespace m = filter_messages;
    const unsigned bits = header.cupsBitsPerPixel;
    if ((bits != 1 && bits != 8) || header.cupsBitsPerColor != bits ||
        !IsGrayOrBlack(header.cupsColorSpace))
        return m::UnknownFormat(pageNumber, bits, header.cupsColorSpace);
    if (header.cupsHeight == 0) return m::NoRows(pageNumber);
    if (header.cupsWidth == 0 || header.cupsWidth > static_cast<unsigned>(dotsPerLine))
        return m::TooWide(pageNumber, header.cupsWidth, dotsPerLine);
    if (header.cupsHeight > kMaxPageRows)
        return m::TooLong(pageNumber, header.cupsHeight, kMaxPageRows);
    if (header.cupsBytesPerLine != (header.cupsWidth * bits + 7) / 8)
        return m::LineLength(pageNumber, header.cupsBytesPerLine, header.cupsWidth, bits);
    return {};
}

PageDots::~PageDots() {
    EndDither();
}

void PageDots::EndDither() {
    OneBitDllDitherFree(dither_);
    dither_ = nullptr;
}

bool PageDots::Begin(const cups_page_header2_t& header, int ditherMethod) {
    EndDither();
    eightBit_ = header.cupsBitsPerPixel == 8;
    blackIsOne_ = header.cupsColorSpace == CUPS_CSPACE_K;
    width_ = header.cupsWidth;
    bytesPerRow_ = static_cast<int>((width_ + 7) / 8);
    const unsigned spare = bytesPerRow_ * 8 - width_;
    lastByteMask_ = static_cast<unsigned char>(0xFF << spare);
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
        OneBitDllDitherRow(dither_, raster, dots);
        for (int i = 0; i < bytesPerRow_; ++i)
            dots[i] = static_cast<unsigned char>(~dots[i]);
    } else if (blackIsOne_) {
        memcpy(dots, raster, bytesPerRow_);
    } else {
        for (int i = 0; i < bytesPerRow_; ++i)
            dots[i] = static_cast<unsigned char>(~raster[i]);
    }
    dots[bytesPerRow_ - 1] &= lastByteMask_;
}
