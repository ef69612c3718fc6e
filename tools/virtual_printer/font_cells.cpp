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

namespace {
constexpr int kTwoByteFace = 4;
} // namespace

struct FontCells::Faces {
    FT_Library library = nullptr;
    FT_Face faces[5] = {}; // regular, bold, italic, bold italic, two-byte
    // The pixel size found for each face and cell size (0: not yet, -1: none), and the size each
    // face is set to: setting a size runs the font's hinting program, which costs more than
    // drawing a glyph.
    int fitted[5][3] = {};
    int current[5] = {};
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
    // The two-byte face has one style: its cells are kept once for all four.
    if (font == CellFont::kTwoByte && faces_->faces[kTwoByteFace]) bold = italic = false;
    auto key = std::make_tuple(int(font), codepoint, bold, italic);
    auto found = cache_.find(key);
    if (found != cache_.end()) return found->second;
    // Text of every character there is must not fill memory.
    if (cache_.size() >= kCachedCells) cache_.clear();
    return cache_.emplace(key, Render(font, codepoint, bold, italic)).first->second;
}

namespace {

// The largest pixel size whose advance and line height both fit the cell (the smallest tried
// when none does), or -1 when the face takes no size.
int FitFaceToCell(FT_Face face, CellSize cell) {
    int pixels = cell.height;
    for (; pixels >= 4; --pixels) {
        if (FT_Set_Pixel_Sizes(face, 0, pixels) != 0) return -1;
        const FT_Size_Metrics& metrics = face->size->metrics;
        const long advance = FT_IS_FIXED_WIDTH(face) ? metrics.max_advance >> 6 : pixels;
        const long height = (metrics.ascender - metrics.descender) >> 6;
        if (advance <= cell.width && height <= cell.height) return pixels;
    }
    return pixels + 1;
}

} // namespace

bool FontCells::SizeFace(int index, CellFont font) {
    FT_Face face = faces_->faces[index];
    int& fitted = faces_->fitted[index][int(font)];
    int& current = faces_->current[index];
    if (fitted == 0) {
        CellSize cell = CellSizeOf(font);
        // The two-byte face in a single-byte cell draws half-width characters (katakana),
        // half its em wide: sized as for a cell twice as wide, they fill the cell.
        if (index == kTwoByteFace && font != CellFont::kTwoByte) cell.width *= 2;
        fitted = FitFaceToCell(face, cell);
        current = 0; // left at whatever size was tried last
    }
    if (fitted < 0) return false;
    if (current != fitted) {
        if (FT_Set_Pixel_Sizes(face, 0, fitted) != 0) return false;
        current = fitted;
    }
    return true;
}

DotSurface FontCells::Render(CellFont font, uint32_t codepoint, bool bold, bool italic) {
    const CellSize cell = CellSizeOf(font);
    DotSurface dots(cell.width, cell.height);
    int index = (bold ? 1 : 0) + (italic ? 2 : 0);
    if (font == CellFont::kTwoByte && faces_->faces[kTwoByteFace]) index = kTwoByteFace;
    if (!faces_->faces[index]) index = 0;
    // A character the single-byte font lacks (half-width katakana) comes from the two-byte face.
    FT_Face fallback = faces_->faces[kTwoByteFace];
    if (faces_->faces[index] && fallback && index != kTwoByteFace &&
        FT_Get_Char_Index(faces_->faces[index], codepoint) == 0 &&
        FT_Get_Char_Index(fallback, codepoint) != 0)
        index = kTwoByteFace;
    FT_Face face = faces_->faces[index];
    if (!face || codepoint == ' ') return dots;
    if (!SizeFace(index, font)) return dots;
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
            const bool on = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                                ? (line[column / 8] >> (7 - column % 8)) & 1
                                : line[column] >= 128;
            const int y = top + int(row);
            if (on && y >= 0 && y < cell.height) dots.SetDot(left + int(column), y);
        }
    return dots;
}
