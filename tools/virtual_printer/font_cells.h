// Character cells drawn from TrueType fonts with FreeType, in the printer's fixed cell sizes:
// font A 12 x 24 dots, font B 9 x 17, two-byte characters 24 x 24. Each glyph is rendered
// without grey levels, scaled to fit its cell, and cached.
#ifndef ORVEL_TOOLS_FONT_CELLS_H
#define ORVEL_TOOLS_FONT_CELLS_H

#include "dot_surface.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

enum class CellFont { kA, kB, kTwoByte };

struct CellSize {
    int width;
    int height;
};
CellSize CellSizeOf(CellFont font);

struct FontFiles {
    std::string regular;
    std::string bold;
    std::string italic;
    std::string boldItalic;
    std::string twoByte; // may be empty: two-byte characters then use regular
};
// The fonts of Debian's fonts-dejavu-core (and a CJK font when one is installed).
FontFiles DefaultFontFiles();

class FontCells {
  public:
    explicit FontCells(const FontFiles& files = DefaultFontFiles());
    ~FontCells();
    FontCells(const FontCells&) = delete;
    FontCells& operator=(const FontCells&) = delete;

    // False when the regular font could not be loaded; cells are then blank.
    bool ok() const;
    // The cell of one character, exactly CellSizeOf(font) in size. Cells are kept for the next
    // calls, at most kCachedCells of them (each at most 24 x 24 dots); a full cache starts
    // again, which ends the references it gave.
    const DotSurface& Cell(CellFont font, uint32_t codepoint, bool bold, bool italic);
    static constexpr size_t kCachedCells = 16384;

  private:
    struct Faces;
    // Sets face `index` to the size that fits the cells of font; false when it takes none.
    bool SizeFace(int index, CellFont font);
    DotSurface Render(CellFont font, uint32_t codepoint, bool bold, bool italic);
    std::unique_ptr<Faces> faces_;
    std::map<std::tuple<int, uint32_t, bool, bool>, DotSurface> cache_;
};

#endif
