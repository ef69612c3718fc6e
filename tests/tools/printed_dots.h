// Helpers for the virtual printer's tests: run bytes through a printer, find the printed dots.
#ifndef ORVEL_TESTS_TOOLS_PRINTED_DOTS_H
#define ORVEL_TESTS_TOOLS_PRINTED_DOTS_H

#include "dot_surface.h"
#include "escpos_bytes.h"
#include "symbol_decoder.h"
#include "virtual_printer.h"

#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

// The smallest rectangle holding every printed dot: [left, right) x [top, bottom).
struct DotBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const DotBox& other) const {
        return left == other.left && top == other.top && right == other.right &&
               bottom == other.bottom;
    }
};
inline std::ostream& operator<<(std::ostream& out, const DotBox& box) {
    return out << "{" << box.left << "," << box.top << "," << box.right << "," << box.bottom << "}";
}

// The same within the rows [top, bottom) only.
inline DotBox PrintedBoxInRows(const DotSurface& dots, int top, int bottom) {
    DotBox box{dots.width(), dots.height(), 0, 0};
    for (int y = top; y < std::min(bottom, dots.height()); ++y)
        for (int x = 0; x < dots.width(); ++x)
            if (dots.Dot(x, y)) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box.right == 0 ? DotBox{} : box;
}

inline DotBox PrintedBox(const DotSurface& dots) {
    return PrintedBoxInRows(dots, 0, dots.height());
}

// Every printed dot as (x, y), row by row.
inline std::vector<std::pair<int, int>> PrintedDots(const DotSurface& dots) {
    std::vector<std::pair<int, int>> found;
    for (int y = 0; y < dots.height(); ++y)
        for (int x = 0; x < dots.width(); ++x)
            if (dots.Dot(x, y)) found.emplace_back(x, y);
    return found;
}

// The dots of the 8 x 2 test picture whose top row prints every dot but the second and whose
// bottom row every dot but the first.
inline std::vector<std::pair<int, int>> TwoRowPictureDots() {
    std::vector<std::pair<int, int>> dots;
    for (int x = 0; x < 8; ++x)
        if (x != 1) dots.emplace_back(x, 0);
    for (int x = 1; x < 8; ++x)
        dots.emplace_back(x, 1);
    return dots;
}

// The receipts that bytes print, the stream finished.
inline std::vector<DotSurface> PrintReceipts(const Bytes& bytes,
                                             VirtualPrinter* printer = nullptr) {
    VirtualPrinter own;
    VirtualPrinter& used = printer ? *printer : own;
    used.Feed(bytes);
    used.Finish();
    return used.receipts();
}

// A receipt as a picture for the decoder, with quiet dots of white all round.
inline LumImage ReceiptPicture(const DotSurface& dots, int quiet = 16) {
    LumImage image;
    image.width = dots.width() + 2 * quiet;
    image.height = dots.height() + 2 * quiet;
    image.pixels.assign(size_t(image.width) * image.height, 255);
    for (int y = 0; y < dots.height(); ++y)
        for (int x = 0; x < dots.width(); ++x)
            if (dots.Dot(x, y)) image.pixels[size_t(y + quiet) * image.width + x + quiet] = 0;
    return image;
}

// The text of the one symbol of the given format on a receipt, or "(no symbol)".
inline std::string DecodeReceiptText(const DotSurface& paper, ZXing::BarcodeFormat format) {
    const LumImage picture = ReceiptPicture(paper, 40);
    ZXing::DecodeHints hints;
    hints.setFormats(format);
    const ZXing::Result result =
        ZXing::ReadBarcode(ZXing::ImageView(picture.pixels.data(), picture.width, picture.height,
                                            ZXing::ImageFormat::Lum),
                           hints);
    if (!result.isValid()) return "(no symbol)";
    return std::string(result.bytes().begin(), result.bytes().end());
}

// One reverse-printed space: a solid cell, whatever the font's glyphs look like.
inline Bytes SolidCell() {
    return {GS, 'B', 1, ' ', GS, 'B', 0};
}

#endif
