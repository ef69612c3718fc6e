// Error diffusion: gray rows to 1-bit rows with a density of dots that follows the gray level.
#ifndef ORVEL_IMAGECONV_ERROR_DIFFUSION_H
#define ORVEL_IMAGECONV_ERROR_DIFFUSION_H

#include "include/monobmp.h"

#include <cstdint>
#include <vector>

// True for the methods that diffuse (both Floyd-Steinberg orders, Atkinson); any other value
// thresholds.
bool DiffusesError(int32_t method);

// Turns the rows of one picture, handed over in order, into 1-bit rows (1 = white). Each pixel's
// gray value plus the error carried to it is compared with 128; what it misses by goes on to
// the neighbours not yet visited, errors that would leave the picture are dropped. Errors are
// kept in 1/16 of a gray level; a Floyd-Steinberg pixel passes on all of its error (the 1/16
// share takes what the rounded others leave), an Atkinson pixel 6 x 1/8 of it. Holds one
// (Floyd-Steinberg) or three (Atkinson) rows of errors.
class ErrorDiffusion {
  public:
    ErrorDiffusion(int32_t method, int width);
    // Packs one row of width gray values into out, ((width + 31) / 32) * 4 bytes, bit 7 first,
    // unused bits and padding 0.
    void row(const unsigned char* gray, unsigned char* out);
    // How many rows `rows` takes: 8 or 16 for Floyd-Steinberg with every row left to right (the
    // rows then run side by side in the lanes of a vector), else 1.
    int rowsAtOnce() const;
    // The next rowsAtOnce() rows at once: the same dots as as many calls of row, in less time.
    void rows(const unsigned char* const* gray, unsigned char* const* out);

  private:
    void floydSteinberg(const unsigned char* gray, unsigned char* out);
    void atkinson(const unsigned char* gray, unsigned char* out);
    int32_t* errorRow(int ahead) { return errors_[(first_ + ahead) % errors_.size()].data(); }
    void advance();

    int32_t method_;
    int width_;
    int rowNumber_ = 0;
    size_t first_ = 0;                         // the error row of the current pixel row
    std::vector<std::vector<int32_t>> errors_; // each with two spare entries on either side
    std::vector<unsigned char> masks_;         // scratch of the eight-row diffusion
};

#endif
