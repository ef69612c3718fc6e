// Rows onto where printing goes, within its bounds: a receipt longer than kLongestReceiptDots is
// cut there and goes on as the next receipt, a page draws nothing past its own height, and a
// block is drawn row by row as it is read, so that no picture is ever held larger than what
// lands on the surface.
#include "printer_state.h"

#include <algorithm>
#include <climits>

namespace {

// A surface past this many rows takes room for its whole bound at once instead of growing
// step by step (which would hold the old and the new dots together at each step).
constexpr int kReserveAfterRows = 1024;
// Rows of the rotation strip that are drawn: it is printed once it passes a quarter of this.
constexpr int kStripRows = 16 * kPaperDots;

int Clamp(int value, int low, int high) {
    return std::max(low, std::min(value, high));
}

std::string LengthCut() {
    return "a receipt is at most " + std::to_string(kLongestReceiptDots) + " dots long";
}

} // namespace

PrintTarget VirtualPrinter::State::Target() {
    if (rotationMode) return {&strip, &stripY, 0, strip.width(), kStripRows, kStripRows, false};
    if (pageMode) {
        if (page.width() == 0) {
            const bool turned = pageDirection % 2 == 1;
            page = DotSurface(turned ? pageHeight : pageWidth, 0);
            pageRows = turned ? pageWidth : pageHeight;
            pageY = pageStartY;
        }
        return {&page, &pageY, pageX, std::max(0, page.width() - pageX), pageRows, pageRows, false};
    }
    const int left = Clamp(leftMargin, 0, kPaperDots);
    PrintTarget paperTarget = PaperTarget();
    paperTarget.left = left;
    paperTarget.width = Clamp(printWidth, 0, kPaperDots - left);
    return paperTarget;
}

PrintTarget VirtualPrinter::State::PaperTarget() {
    return {&paper, &paperY, 0, kPaperDots, INT_MAX, kLongestReceiptDots, true};
}

void VirtualPrinter::State::DrawRows(const PrintTarget& target, int x, int width, int height,
                                     const RowFill& fill) {
    DotSurface& surface = *target.surface;
    const int first = std::max(0, -x);                     // the block's columns that land
    const int last = std::min(width, surface.width() - x); // on the surface
    std::vector<uint8_t> row(size_t(std::max(width, 0)));
    for (int r = 0; r < height; ++r) {
        if (target.paper) {
            if (paperY >= kLongestReceiptDots) CutReceipt(LengthCut());
            paperPrinted = true; // the receipt holds this row, and the next one the rest
        }
        const int y = (*target.y)++;
        if (first >= last || y < 0 || y >= target.rowLimit) continue;
        std::fill(row.begin(), row.end(), uint8_t(0));
        fill(r, row.data(), width);
        if (!AnyPrinted(row.data() + first, last - first)) continue;
        if (y >= surface.height()) {
            if (y >= kReserveAfterRows) surface.Reserve(target.reserveRows);
            surface.EnsureHeight(y + 1);
        }
        uint8_t* to = surface.Row(y) + x;
        for (int c = first; c < last; ++c)
            to[c] |= row[size_t(c)];
    }
    if (!target.paper) *target.y = std::min(*target.y, target.rowLimit);
}

void VirtualPrinter::State::Advance(const PrintTarget& target, int dots) {
    *target.y += dots;
    if (!target.paper) {
        *target.y = std::min(*target.y, target.rowLimit); // nothing is drawn further down
        return;
    }
    // Blank paper fed is added to the surface only when something is printed below it.
    while (paperY > kLongestReceiptDots) {
        const int over = paperY - kLongestReceiptDots;
        paperY = kLongestReceiptDots;
        CutReceipt(LengthCut());
        paperY = over;
    }
}

void VirtualPrinter::State::PlaceRows(int width, int height, const RowFill& fill) {
    FlushLine(0);
    const PrintTarget target = Target();
    int shift = 0;
    if (alignment == 1) shift = std::max(0, (target.width - width) / 2);
    if (alignment == 2) shift = std::max(0, target.width - width);
    // Dots beyond the printing area are not printed.
    const int visible = std::max(0, std::min(width, target.width - shift));
    DrawRows(target, target.left + shift, visible, height, fill);
    MarkPrinted();
}

void VirtualPrinter::State::PlaceBlock(const DotSurface& block) {
    PlaceRows(block.width(), block.height(), [&](int row, uint8_t* dots, int width) {
        std::copy_n(block.Row(row), std::min(width, block.width()), dots);
    });
}

void VirtualPrinter::State::PlaceBits(int columns, int rows, int dotsWide, int dotsTall,
                                      const BitAt& bit) {
    PlaceRows(columns * dotsWide, rows * dotsTall, [&](int row, uint8_t* dots, int width) {
        const int y = row / dotsTall;
        for (int x = 0; x * dotsWide < width; ++x)
            if (bit(x, y))
                std::fill(dots + x * dotsWide, dots + std::min(width, (x + 1) * dotsWide),
                          uint8_t(1));
    });
}
