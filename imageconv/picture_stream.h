// The streaming path from a decoded picture to printed 1-bit rows: each decoder hands gray rows
// of the picture as decoded, top first, to a PrintedPicture, which fits them to the printed
// width, applies the EXIF orientation, dithers and hands the 1-bit rows to a RowOutput (the
// caller's rows function, or a 1-bit BMP file).
#ifndef ORVEL_IMAGECONV_PICTURE_STREAM_H
#define ORVEL_IMAGECONV_PICTURE_STREAM_H

#include "error_diffusion.h"
#include "fit_to_width.h"
#include "include/monobmp.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

// What a caller asks of one picture.
struct PictureRequest {
    int method;        // a DitherMethod
    uint32_t fitWidth; // 0: as large as the picture
    GrayAlgorithm formula;
};

// Where the 1-bit rows go. Rows come top first as BMP rows: ((width + 31) / 32) * 4 bytes,
// 1 = white, bit 7 first, the bits past the width 0.
class RowOutput {
  public:
    virtual ~RowOutput() = default;
    // Once, before the first row: OneBitDllPictureDone to go on, or a cause.
    virtual int begin(int width, int height) = 0;
    virtual int row(int y, const unsigned char* bmpRow) = 0;
    // After the last row.
    virtual int finish() = 0;
};

// Hands each row to the caller's function as printed dots (1 = black).
class RowsFunctionOutput : public RowOutput {
  public:
    RowsFunctionOutput(OneBitDllRowsFunction rows, void* context)
        : rows_(rows), context_(context) {}
    int begin(int width, int height) override;
    int row(int y, const unsigned char* bmpRow) override;
    int finish() override { return OneBitDllPictureDone; }

  private:
    OneBitDllRowsFunction rows_;
    void* context_;
    int width_ = 0, height_ = 0;
    std::vector<unsigned char> dots_;
};

// Writes the 1-bit BMP of OneBitBmpConvert: the file is created at begin, rows are gathered a
// block at a time and each block written at its place in the bottom-up file.
class BmpFileOutput : public RowOutput {
  public:
    explicit BmpFileOutput(const char* path) : path_(path) {}
    ~BmpFileOutput() override;
    int begin(int width, int height) override;
    int row(int y, const unsigned char* bmpRow) override;
    int finish() override;

  private:
    int writeBlock();

    const char* path_;
    FILE* file_ = nullptr;
    size_t rowBytes_ = 0;
    int height_ = 0;
    int blockRows_ = 0;
    int blockFirst_ = 0; // the picture row at the top of the block
    int blockCount_ = 0;
    std::vector<unsigned char> block_;
};

// EXIF orientations 1 to 8: how the stored picture is turned to be seen upright.
constexpr int kUpright = 1;
// 5 to 8 exchange width and height.
inline bool SwapsSides(int orientation) {
    return orientation >= 5 && orientation <= 8;
}
inline PictureSize Oriented(PictureSize s, int orientation) {
    return SwapsSides(orientation) ? PictureSize{s.height, s.width} : s;
}
// The size, as stored (before turning), that a stored picture is fitted to, so that once
// turned it is printed fitWidth dots wide (when it is wider).
PictureSize FittedStoredSize(PictureSize stored, int orientation, uint32_t fitWidth);

// Gray rows to 1-bit rows: the threshold (gray >= 128 is white) or an error diffusion. Where the
// diffusion is faster several rows at a time, rows are held until there are enough (or finish).
class OneBitStep {
  public:
    OneBitStep(int method, int width, RowOutput& out);
    int row(int y, const unsigned char* gray);
    // After the last row: the one held, if any.
    int finish();

  private:
    int width_;
    std::unique_ptr<ErrorDiffusion> diffusion_; // null for the threshold
    std::vector<unsigned char> bmpRow_;
    int group_ = 1;                                // rows the diffusion takes at once
    std::vector<std::vector<unsigned char>> held_; // gray rows waiting, then their 1-bit rows
    std::vector<std::vector<unsigned char>> heldBmp_;
    int heldCount_ = 0, heldFirstY_ = 0;
    int flush(int count);
    RowOutput& out_;
};

// The stages after decoding. Rows of the decoded size go through the box filter to the fitted
// stored size (`fitted`), or come already fitted (takeFitted); an upright or mirrored picture
// is then dithered row by row, any other orientation is held (fitted, 1 byte a pixel) and
// turned at finish. Each call returns OneBitDllPictureDone to go on, or the output's cause.
class PrintedPicture {
  public:
    PrintedPicture(PictureSize decoded, PictureSize fitted, int orientation, int method,
                   RowOutput& out);
    // Before the first row: sizes the output.
    int begin();
    int take(const unsigned char* gray);
    // Columns x ... x + count - 1 of the next decoded row, its pieces left to right (a row too
    // wide to hold whole at its source depth).
    int takePiece(int x, const unsigned char* gray, int count);
    int takeFitted(const unsigned char* gray);
    int finish();
    PictureSize printed() const { return Oriented(fitted_, orientation_); }

  private:
    int oriented(const unsigned char* gray);

    PictureSize decoded_, fitted_;
    int orientation_;
    RowOutput& out_;
    OneBitStep oneBit_;
    std::unique_ptr<BoxDownscaler> scaler_; // null when the decoded size is the fitted one
    int status_ = OneBitDllPictureDone;
    int decodedRows_ = 0;
    int fittedRows_ = 0;
    std::vector<unsigned char> held_;   // the fitted picture, for the orientations that turn
    std::vector<unsigned char> mirror_; // one row
    std::vector<unsigned char> whole_;  // a row gathered from pieces, when not scaled
};

// Accumulates a picture whose pixels arrive in any order (an interlaced PNG's passes) at its
// fitted size, with the very sums of BoxDownscaler, then hands its rows over.
class ScatteredBox {
  public:
    ScatteredBox(PictureSize source, PictureSize out);
    // Pixel (x, y) of the source; every pixel exactly once.
    void add(int x, int y, unsigned char gray);
    // The fitted rows, top first, to picture.takeFitted.
    int handOver(PrintedPicture& picture);

  private:
    PictureSize source_, out_;
    bool same_;
    uint64_t area_;
    std::vector<uint32_t> column_;      // the first new column of each source column
    std::vector<uint64_t> columnFirst_; // its share in that column (the rest goes to the next)
    std::vector<uint64_t> sums_;        // out.width x out.height, or the gray itself when same
    std::vector<unsigned char> gray_;   // when the sizes are the same
};

// The decoders: each reads its file from the start and streams it to out.
int StreamJpeg(FILE* in, const PictureRequest& request, RowOutput& out);
int StreamPng(FILE* in, const PictureRequest& request, RowOutput& out);
int StreamBmp(FILE* in, const PictureRequest& request, RowOutput& out);

#endif
