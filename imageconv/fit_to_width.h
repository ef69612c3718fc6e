// Fit to paper: a picture wider than the set number of dots is scaled down to it by a box
// filter on its gray values, one source row at a time, before the 1-bit step.
#ifndef ORVEL_IMAGECONV_FIT_TO_WIDTH_H
#define ORVEL_IMAGECONV_FIT_TO_WIDTH_H

#include <cstdint>
#include <functional>
#include <vector>

struct PictureSize {
    int width;
    int height;
};

// The size a width x height picture is printed at with fit width `dots` (0: off): unchanged
// when it is at most dots wide; otherwise dots wide and round(height x dots / width) high,
// halves up, at least 1.
PictureSize FittedSize(int width, int height, uint32_t dots);

// Whether a source of width x height can be scaled with exact 64-bit sums: 255 x its pixels
// must fit, which holds up to 2^56 pixels.
bool FitSumsHold(int width, int height);

// Scales gray rows down to out.width x out.height (both at most the source's). Each new pixel
// is the average of the source pixels under it, each weighted by the exact area it shares
// with the new pixel: in units where a new pixel is W x H, a source pixel covers
// out.width x out.height, so every overlap is an integer, and the average is the weighted sum
// over W x H rounded halves up. A source pixel meets at most two new columns and a source row
// at most two new rows, so two rows of sums are held: the source row's and the new row's.
class BoxDownscaler {
  public:
    using Emit = std::function<void(int row, const unsigned char* gray, int width)>;
    BoxDownscaler(PictureSize source, PictureSize out, Emit emit);
    // Columns x ... x + count - 1 of source row y; rows come in order, each row's pieces left
    // to right. Every new row is handed to emit as soon as its last source row is in.
    void take(int y, int x, const unsigned char* gray, int count);

  private:
    void finishSourceRow(int y);
    void emitRow(int row);

    PictureSize source_, out_;
    Emit emit_;
    uint64_t area_;
    std::vector<uint64_t> rowSums_;   // the source row being read, per new column
    std::vector<uint64_t> current_;   // the new row being filled
    std::vector<unsigned char> gray_; // the new row handed out
};

#endif
