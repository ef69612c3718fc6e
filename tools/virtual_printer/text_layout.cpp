// Text in fixed character cells, collected into a line and printed at LF, feeds, blocks and
// when the line is full.
#include "code_pages.h"
#include "printer_state.h"
#include "scaled_bits.h"

#include <algorithm>

namespace {

// Both leftSpace and totalWidth are in final dots, already scaled; columns the cell does not cover
// stay blank.
DotSurface Scaled(const DotSurface& cell, int widthScale, int heightScale, int leftSpace,
                  int totalWidth) {
    DotSurface scaled(totalWidth, cell.height() * heightScale);
    scaled.Paste(ScaledBits(cell.width(), cell.height(), widthScale, heightScale,
                            [&](int x, int y) { return cell.Dot(x, y); }),
                 leftSpace, 0);
    return scaled;
}

void Invert(DotSurface* dots) {
    for (int y = 0; y < dots->height(); ++y)
        for (int x = 0; x < dots->width(); ++x)
            dots->SetDot(x, y, !dots->Dot(x, y));
}

// Low wins if the bounds cross.
int Clamp(int value, int low, int high) {
    return std::max(low, std::min(value, high));
}

} // namespace

// Picks where printing goes: the rotation strip first, then the page, then the paper. The position
// comes back as a pointer, so a caller that advances it moves the real one. The page is created at
// its first use, with width and height swapped for odd directions.
PrintTarget VirtualPrinter::State::Target() {
    if (rotationMode) return {&strip, &stripY, 0, strip.width()};
    if (pageMode) {
        if (page.width() == 0) {
            const bool turned = pageDirection % 2 == 1;
            page = DotSurface(turned ? pageHeight : pageWidth, turned ? pageWidth : pageHeight);
            pageY = pageStartY;
        }
        return {&page, &pageY, pageX, std::max(0, page.width() - pageX)};
    }
    // The margin is limited first and the width then to what remains: a margin of 100 leaves at
    // most kPaperDots - 100.
    const int left = Clamp(leftMargin, 0, kPaperDots);
    return {&paper, &paperY, left, Clamp(printWidth, 0, kPaperDots - left)};
}

void VirtualPrinter::State::MarkPrinted() {
    if (!pageMode && !rotationMode) paperPrinted = true;
}

void VirtualPrinter::State::AddCharacter(uint32_t codepoint, bool twoByte) {
    const CellFont font = twoByte ? CellFont::kTwoByte : style.font;
    const DotSurface& cell = fonts.Cell(font, codepoint, style.bold, style.italic);
    const int widthScale = twoByte ? style.twoByteWidthScale : style.widthScale;
    const int heightScale = twoByte ? style.twoByteHeightScale : style.heightScale;
    const int leftSpace = twoByte ? twoByteLeftSpacing : 0;
    const int rightSpace = twoByte ? twoByteRightSpacing : rightSpacing;
    // Spacing scales with the character: a 12-dot cell with right spacing 2 at double width takes
    // 28 dots, the last 4 blank.
    const int width = (leftSpace + cell.width() + rightSpace) * widthScale;
    DotSurface glyph = Scaled(cell, widthScale, heightScale, leftSpace * widthScale, width);
    const int underline = twoByte ? (style.twoByteUnderline ? 1 : 0) : style.underline;
    // Drawn after scaling, so its thickness does not grow with the character: thickness 2 on a
    // 48-dot glyph sets rows 46 and 47. Inverting and turning come later and so include the
    // underline.
    for (int y = glyph.height() - underline; y < glyph.height(); ++y)
        for (int x = 0; x < glyph.width(); ++x)
            glyph.SetDot(x, y);
    if (style.reverse) Invert(&glyph);
    if (style.rotated) glyph = glyph.Turned(1);

    const PrintTarget target = Target();
    // Wraps before placing: at 90 of 100 dots, a 12-dot glyph starts a new line. On an empty line
    // even a glyph that is too wide is placed, since flushing would gain no room.
    if (!line.empty() && lineX + glyph.width() > target.width) FlushLine(lineSpacing);
    line.push_back({std::move(glyph), lineX});
    lineX += line.back().dots.width();
    // Only the text record replaces control codes with a question mark; the glyph is drawn as
    // asked.
    AppendUtf8(&lineText,
               codepoint < 0x20 || (codepoint >= 0x7F && codepoint < 0xA0) ? '?' : codepoint);
}

// Stops are measured in the current character width: with 12-dot columns, stops 8 and 16 lie at
// dots 96 and 192, and from dot 96 the tab goes to 192. The first match is taken, so the stops
// need ascending order. With none left in the width, nothing moves.
void VirtualPrinter::State::HorizontalTab() {
    const CellSize cell = CellSizeOf(style.font);
    const int column = (cell.width + rightSpacing) * style.widthScale;
    const int width = Target().width;
    for (int stop : tabColumns) {
        const int x = stop * column;
        if (x > lineX && x <= width) {
            lineX = x;
            lineText += ' ';
            return;
        }
    }
}

// Advances by the larger of feed and line height, so a feed of 30 after a 48-dot line moves 48 and
// the next line does not overlap. With nothing collected it only feeds.
void VirtualPrinter::State::FlushLine(int feedDots) {
    const PrintTarget target = Target();
    int height = 0;
    for (const LineItem& item : line)
        height = std::max(height, item.dots.height());
    if (!line.empty()) {
        int shift = 0;
        if (alignment == 1) shift = std::max(0, (target.width - lineX) / 2);
        if (alignment == 2) shift = std::max(0, target.width - lineX);
        DotSurface printed(target.width, height);
        for (const LineItem& item : line)
            printed.Paste(item.dots, shift + item.x, height - item.dots.height());
        // The full-width line is turned, not each glyph, so left-aligned text ends up at the right
        // edge.
        if (style.upsideDown) printed = printed.Turned(2);
        target.surface->Paste(printed, target.left, *target.y);
        MarkPrinted();
        paperText.push_back(lineText);
    } else if (feedDots > 0 && !pageMode && !rotationMode && paperPrinted) {
        paperText.emplace_back(); // an empty line fed between printed ones
    }
    lineText.clear();
    *target.y += std::max(feedDots, height);
    target.surface->EnsureHeight(*target.y);
    line.clear();
    lineX = 0;
}

// Waiting text is flushed first, with no extra feed, so it lands above the block. A 500-dot block
// in a 400-dot area gets shift 0 and loses its last 100 columns.
void VirtualPrinter::State::PlaceBlock(const DotSurface& block) {
    FlushLine(0);
    const PrintTarget target = Target();
    int shift = 0;
    if (alignment == 1) shift = std::max(0, (target.width - block.width()) / 2);
    if (alignment == 2) shift = std::max(0, target.width - block.width());
    // Dots beyond the printing area are not printed.
    DotSurface clipped(std::max(0, std::min(block.width(), target.width - shift)), block.height());
    clipped.Paste(block, 0, 0);
    target.surface->Paste(clipped, target.left + shift, *target.y);
    *target.y += block.height();
    target.surface->EnsureHeight(*target.y);
    MarkPrinted();
}

// Each byte is one character, with no UTF-8 decoding, so text should be ASCII. An empty string
// still feeds one line.
void VirtualPrinter::State::PrintTextLines(const std::vector<std::string>& lines) {
    for (const std::string& text : lines) {
        for (unsigned char byte : text)
            AddCharacter(byte, false);
        FlushLine(lineSpacing);
    }
}
