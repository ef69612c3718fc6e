// The arithmetic of the error diffusion, and Floyd-Steinberg with every row left to right eight
// rows at once, in the lanes of two vectors.
#ifndef ORVEL_IMAGECONV_FLOYD_STEINBERG_H
#define ORVEL_IMAGECONV_FLOYD_STEINBERG_H

#include <cstddef>
#include <cstdint>

constexpr int32_t kUnit = 16;           // errors in 1/16 of a gray level
constexpr int32_t kWhite = 255 * kUnit; //
constexpr int32_t kMiddle = 128 * kUnit;

// a x weight / 16, rounded halves up (an arithmetic shift rounds toward minus infinity).
inline int32_t Share(int32_t error, int32_t weight) {
    return (error * weight + 8) >> 4;
}

// The errors one row carries along: to its next pixel, and to the two entries below still open.
struct FloydSteinbergCarry {
    int32_t ahead = 0, open = 0, next = 0;

    // Pixel x; true when it is white.
    template <int step>
    bool pixel(const unsigned char* gray, int32_t* errors, int x) {
        const int32_t value = gray[x] * kUnit + errors[x] + ahead;
        // The share carried to the next pixel is the chain every pixel waits for, so it is kept
        // short and without a branch (half the pixels of a mid-gray are white, at random): the
        // white mask is an arithmetic shift, 7 x value + 8 is formed meanwhile, and the mask
        // takes 7 x white off it (Share(error, 7) exactly).
        const int32_t white = (kMiddle - 1 - value) >> 31; // -1 white, 0 black
        const int32_t error = value - (white & kWhite);
        const int32_t share7 = (value * 7 + 8 - (white & (7 * kWhite))) >> 4;
        const int32_t share3 = Share(error, 3), share5 = Share(error, 5);
        ahead = share7;
        errors[x - step] = open + share3; // the pixel behind, below: complete now
        open = next + share5;
        next = error - share7 - share3 - share5;
        return white != 0;
    }
};

constexpr int kDiffusionRows = 8;      // rows at once in an SSE2 or NEON-sized vector
constexpr int kMostDiffusionRows = 16; // in an AVX2 vector

// How many rows FloydSteinbergRowGroup takes on this processor: 16 where it has AVX2, else 8.
int FloydSteinbergGroupRows();
// Bytes of scratch FloydSteinbergRowGroup needs for rows of width pixels.
size_t FloydSteinbergScratchBytes(int width);

// Dithers `count` rows (8, or 16 where FloydSteinbergGroupRows() says so; width gray values
// each) into outs (zeroed, 1 = white, bit 7 first) as that many rows one after the other would
// be, errors being the shared error row (entry x: what the row before passes to pixel x; on
// return what the last row passes on) with two spare entries on either side. Row r runs two
// pixels behind row r - 1 (its pixel x needs the entry x of the row above, complete once that
// row has done pixel x + 1), so the rows run side by side in the 16-bit lanes of a vector,
// each step a pixel of every row.
void FloydSteinbergRowGroup(int count, const unsigned char* const* rows, int32_t* errors, int width,
                            unsigned char* const* outs, unsigned char* scratch);

#endif
