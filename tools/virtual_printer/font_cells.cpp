/*
 * Draws characters as printer dots with FreeType. The constructor opens up to five faces, and Cell
 * returns a kept picture or has Render make one. Render picks a face, fits it to the cell, loads
 * the glyph in one-bit form and copies its dots centred into the cell. When no face or glyph can
 * be loaded the cell is blank, so callers need ok() to learn whether the regular face opened.
 */
#include "font_cells.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <unistd.h>

CellSize CellSizeOf(CellFont font) {
    switch (font) {
    case CellFont::kA:
        return {12, 24};
    case CellFont::kB:
        return {9, 17};
    default:
        return {24, 24};
    }
}

FontFiles DefaultFontFiles() {
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono";
    FontFiles files{dejavu + ".ttf", dejavu + "-Bold.ttf", dejavu + "-Oblique.ttf",
                    dejavu + "-BoldOblique.ttf", ""};
    for (const char* cjk : {"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
                            "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
                            "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"})
        if (access(cjk, R_OK) == 0) {
            // The first readable file wins. With none, the path stays empty and two-byte cells
            // fall back to the monospaced faces.
            files.twoByte = cjk;
            break;
        }
    return files;
}

struct FontCells::Faces {
    FT_Library library = nullptr;
    FT_Face faces[5] = {}; // regular, bold, italic, bold italic, two-byte
};

FontCells::FontCells(const FontFiles& files) : faces_(new Faces) {
    if (FT_Init_FreeType(&faces_->library) != 0) {
        faces_->library = nullptr;
        return;
    }
    const std::string* paths[5] = {&files.regular, &files.bold, &files.italic, &files.boldItalic,
                                   &files.twoByte};
    for (int i = 0; i < 5; ++i)
        if (!paths[i]->empty() &&
            FT_New_Face(faces_->library, paths[i]->c_str(), 0, &faces_->faces[i]) != 0)
            faces_->faces[i] = nullptr;
}

FontCells::~FontCells() {
    // Faces go before the library, because FT_Done_FreeType also frees the faces still open in it.
    for (FT_Face face : faces_->faces)
        if (face) FT_Done_Face(face);
    if (faces_->library) FT_Done_FreeType(faces_->library);
}

bool FontCells::ok() const {
    return faces_->faces[0] != nullptr;
}

const DotSurface& FontCells::Cell(CellFont font, uint32_t codepoint, bool bold, bool italic) {
    auto key = std::make_tuple(int(font), codepoint, bold, italic);
    auto found = cache_.find(key);
    if (found != cache_.end()) return found->second;
    // Blank results are kept too, so a character that could not be drawn is not tried again.
    return cache_.emplace(key, Render(font, codepoint, bold, italic)).first->second;
}

namespace {

// The largest pixel size whose advance and line height both fit the cell.
bool FitFaceToCell(FT_Face face, CellSize cell) {
    for (int pixels = cell.height; pixels >= 4; --pixels) {
        if (FT_Set_Pixel_Sizes(face, 0, pixels) != 0) return false;
        const FT_Size_Metrics& metrics = face->size->metrics;
        // FreeType gives these sizes in 1/64 pixel, hence the shift by 6. A face that is not
        // fixed-width counts as one full square per character.
        const long advance = FT_IS_FIXED_WIDTH(face) ? metrics.max_advance >> 6 : pixels;
        const long height = (metrics.ascender - metrics.descender) >> 6;
        if (advance <= cell.width && height <= cell.height) return true;
    }
    // If even 4 pixels do not fit, that size stays set and Render cuts off what overhangs.
    return true;
}

} // namespace

DotSurface FontCells::Render(CellFont font, uint32_t codepoint, bool bold, bool italic) {
    const CellSize cell = CellSizeOf(font);
    DotSurface dots(cell.width, cell.height);
    FT_Face face = nullptr;
    if (font == CellFont::kTwoByte && faces_->faces[4]) face = faces_->faces[4];
    // The index follows the order of faces: bold adds 1 and italic adds 2, so both together give
    // 3.
    if (!face) face = faces_->faces[(bold ? 1 : 0) + (italic ? 2 : 0)];
    if (!face) face = faces_->faces[0];
    if (!face || codepoint == ' ') return dots;
    if (!FitFaceToCell(face, cell)) return dots;
    if (FT_Load_Char(face, codepoint, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) !=
        0)
        return dots;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    const FT_Size_Metrics& metrics = face->size->metrics;
    const int lineHeight = int((metrics.ascender - metrics.descender) >> 6);
    const int baseline = int(metrics.ascender >> 6) + (cell.height - lineHeight) / 2;
    const int advance = int(face->glyph->advance.x >> 6);
    const int left = face->glyph->bitmap_left + (cell.width - advance) / 2;
    const int top = baseline - face->glyph->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row)
        for (unsigned column = 0; column < bitmap.width; ++column) {
            const unsigned char* line = bitmap.buffer + long(row) * bitmap.pitch;
            // A one-bit row is packed with the leftmost dot in the highest bit: column 10 is bit 5
            // of byte 1.
            const bool on = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                                ? (line[column / 8] >> (7 - column % 8)) & 1
                                : line[column] >= 128;
            const int y = top + int(row);
            // y is checked here because SetDot would add rows below the cell; dots beyond the
            // sides it drops itself.
            if (on && y >= 0 && y < cell.height) dots.SetDot(left + int(column), y);
        }
    return dots;
}
