// Text in fixed character cells, collected into a line and printed at LF, feeds, blocks and
// when the line is full.
#include "code_pages.h"
#include "printer_state.h"

#include <algorithm>

namespace {

// A line holds at most this many dots of characters and strips (several times what the widest
// line of the paper or the rotation strip can hold); a longer one is printed first.
constexpr size_t kLongestLineDots = size_t(16) << 20;
// What a line of the text view costs beside its characters.
constexpr size_t kTextLineCost = sizeof(std::string);

// How one character prints, upright: its cell scaled, after leftSpace and before rightSpace
// blank columns of the cell, with its bottom rows underlined and the whole inverted in reverse.
struct GlyphForm {
    int widthScale, heightScale;
    int leftSpace, rightSpace;
    int underline; // rows
    bool reverse;
};

int GlyphWidth(const DotSurface& cell, const GlyphForm& form) {
    return (form.leftSpace + cell.width() + form.rightSpace) * form.widthScale;
}

// The glyph's first `columns` columns (the rest would pass the printing width).
DotSurface GlyphDots(const DotSurface& cell, const GlyphForm& form, int columns) {
    DotSurface glyph(columns, cell.height() * form.heightScale);
    for (int y = 0; y < glyph.height(); ++y) {
        uint8_t* row = glyph.Row(y);
        if (y >= glyph.height() - form.underline) {
            std::fill_n(row, columns, uint8_t(1));
        } else {
            const uint8_t* cellRow = cell.Row(y / form.heightScale);
            for (int x = 0; x < cell.width(); ++x) {
                const int from = (form.leftSpace + x) * form.widthScale;
                if (cellRow[x] && from < columns)
                    std::fill(row + from, row + std::min(columns, from + form.widthScale),
                              uint8_t(1));
            }
        }
        if (form.reverse)
            for (int x = 0; x < columns; ++x)
                row[x] ^= 1;
    }
    return glyph;
}

} // namespace

void VirtualPrinter::State::MarkPrinted() {
    if (!pageMode && !rotationMode) paperPrinted = true;
}

void VirtualPrinter::State::AddCharacter(uint32_t codepoint, bool twoByte) {
    const CellFont font = twoByte ? CellFont::kTwoByte : style.font;
    const DotSurface& cell = fonts.Cell(font, codepoint, style.bold, style.italic);
    GlyphForm form;
    form.widthScale = twoByte ? style.twoByteWidthScale : style.widthScale;
    form.heightScale = twoByte ? style.twoByteHeightScale : style.heightScale;
    form.leftSpace = twoByte ? twoByteLeftSpacing : 0;
    form.rightSpace = twoByte ? twoByteRightSpacing : rightSpacing;
    form.underline = twoByte ? (style.twoByteUnderline ? 1 : 0) : style.underline;
    form.reverse = style.reverse;
    const int width = GlyphWidth(cell, form);
    const int height = cell.height() * form.heightScale;
    // Turned, the glyph is as wide as it was tall.
    const int advance = style.rotated ? height : width;
    const int tall = style.rotated ? width : height;

    const PrintTarget target = Target();
    if (!line.empty() &&
        (lineX + advance > target.width ||
         lineDots + size_t(std::min(advance, target.width)) * tall > kLongestLineDots))
        FlushLine(lineSpacing);
    const int room = std::max(0, target.width - lineX);
    DotSurface glyph = style.rotated ? GlyphDots(cell, form, width).Turned(1)
                                     : GlyphDots(cell, form, std::min(width, room));
    lineDots += size_t(glyph.width()) * size_t(glyph.height());
    line.push_back({std::move(glyph), lineX, advance});
    lineX += advance;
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

// The line's items stand on its bottom row, shifted by the alignment; upside down the whole
// line is turned 180 degrees within the printing width.
void VirtualPrinter::State::FlushLine(int feedDots) {
    const PrintTarget target = Target();
    int height = 0;
    for (const LineItem& item : line)
        height = std::max(height, item.dots.height());
    if (!line.empty()) {
        int shift = 0;
        if (alignment == 1) shift = std::max(0, (target.width - lineX) / 2);
        if (alignment == 2) shift = std::max(0, target.width - lineX);
        const bool turned = style.upsideDown;
        DrawRows(target, target.left, target.width, height, [&](int row, uint8_t* dots, int width) {
            const int lineRow = turned ? height - 1 - row : row;
            for (const LineItem& item : line) {
                const int itemRow = lineRow - (height - item.dots.height());
                if (itemRow < 0) continue;
                const uint8_t* from = item.dots.Row(itemRow);
                const int left = shift + item.x;
                const int first = std::max(0, -left);
                const int last = std::min(item.dots.width(), width - left);
                for (int column = first; column < last; ++column)
                    if (from[column])
                        dots[turned ? width - 1 - (left + column) : left + column] = 1;
            }
        });
        MarkPrinted();
        paperText.push_back(lineText);
        paperTextBytes += lineText.size() + kTextLineCost;
    } else if (feedDots > 0 && !pageMode && !rotationMode && paperPrinted) {
        paperText.emplace_back(); // an empty line fed between printed ones
        paperTextBytes += kTextLineCost;
    }
    lineText.clear();
    Advance(target, std::max(feedDots, height) - height);
    line.clear();
    lineX = 0;
    lineDots = 0;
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
