/*
 * Computes the printed size of a picture and shrinks its gray rows to that size in exact integer
 * arithmetic. Pieces of a source row are spread over the new columns in rowSums_; the piece that
 * reaches the right edge adds that row, weighted by its vertical overlap, to current_. Once a new
 * row is covered, its sums are divided by the source area and handed out. The sums carry over
 * between calls, so pieces must arrive in order.
 */
#include "fit_to_width.h"

#include <algorithm>

namespace {

// n / area exactly, through a floating-point estimate (a division by a 64-bit number is slow and
// there is one per new pixel), corrected to the integer quotient; up to 2^52 the estimate is
// within one of it.
inline uint64_t Quotient(uint64_t n, uint64_t area, double reciprocal) {
    if (n >= (uint64_t{1} << 52)) return n / area;
    uint64_t q = static_cast<uint64_t>(static_cast<double>(n) * reciprocal);
    // The product is checked in integers, so a rounded estimate cannot leak into the result; q = 0
    // never gets decremented.
    if (q * area > n) --q;
    if ((q + 1) * area <= n) ++q;
    return q;
}

} // namespace

PictureSize FittedSize(int width, int height, uint32_t dots) {
    if (dots == 0 || width <= 0 || height <= 0 || static_cast<uint32_t>(width) <= dots)
        return {width, height};
    const uint64_t w = static_cast<uint64_t>(width);
    // At most 2^31 x 2^31: no overflow. A .5 remainder needs an even width, where w / 2 is exact.
    const uint64_t h = (static_cast<uint64_t>(height) * dots + w / 2) / w;
    return {static_cast<int>(dots), static_cast<int>(std::max<uint64_t>(h, 1))};
}

bool FitSumsHold(int width, int height) {
    // Dividing the limit avoids overflowing the product, and the sign tests come first to keep
    // zero out of the divisor.
    return width > 0 && height > 0 &&
           static_cast<uint64_t>(width) <= (uint64_t{1} << 56) / static_cast<uint64_t>(height);
}

BoxDownscaler::BoxDownscaler(PictureSize source, PictureSize out, Emit emit)
    : source_(source), out_(out), emit_(std::move(emit)),
      area_(static_cast<uint64_t>(source.width) * static_cast<uint64_t>(source.height)),
      rowSums_(static_cast<size_t>(out.width)), current_(static_cast<size_t>(out.width)),
      gray_(static_cast<size_t>(out.width)) {}

void BoxDownscaler::take(int y, int x, const unsigned char* gray, int count) {
    if (x == 0) std::fill(rowSums_.begin(), rowSums_.end(), 0);
    const uint64_t W = static_cast<uint64_t>(source_.width);
    const uint64_t span = static_cast<uint64_t>(out_.width); // one source pixel
    uint64_t start = static_cast<uint64_t>(x) * span;
    size_t column = static_cast<size_t>(start / W);
    uint64_t edge = (column + 1) * W; // where the new column ends
    for (int i = 0; i < count; ++i, start += span) {
        const uint64_t g = gray[i];
        const uint64_t end = start + span;
        // With 5 columns going to 2, source pixel 2 spans 4 to 6 across edge 5 and gives one unit
        // to each column.
        if (end < edge) {
            rowSums_[column] += g * span;
        } else {
            const uint64_t first = edge - start;
            rowSums_[column] += g * first;
            // The last pixel ends exactly on the last edge, so column + 1 stays within rowSums_.
            if (end > edge) rowSums_[column + 1] += g * (end - edge);
            ++column;
            edge += W;
        }
    }
    if (x + count == source_.width) finishSourceRow(y);
}

void BoxDownscaler::finishSourceRow(int y) {
    const uint64_t H = static_cast<uint64_t>(source_.height);
    const uint64_t span = static_cast<uint64_t>(out_.height); // one source row
    const uint64_t start = static_cast<uint64_t>(y) * span, end = start + span;
    const int row = static_cast<int>(start / H);
    const uint64_t edge = static_cast<uint64_t>(row + 1) * H;
    const uint64_t first = std::min(end, edge) - start;
    for (size_t i = 0; i < rowSums_.size(); ++i)
        current_[i] += rowSums_[i] * first;
    if (end < edge) return;
    emitRow(row);
    // The remainder belongs to the next new row, so it is added after emitRow has cleared
    // current_.
    if (end > edge)
        for (size_t i = 0; i < rowSums_.size(); ++i)
            current_[i] += rowSums_[i] * (end - edge);
}

void BoxDownscaler::emitRow(int row) {
    const double reciprocal = 1.0 / static_cast<double>(area_);
    for (size_t i = 0; i < current_.size(); ++i)
        gray_[i] = static_cast<unsigned char>(Quotient(current_[i] + area_ / 2, area_, reciprocal));
    emit_(row, gray_.data(), out_.width);
    std::fill(current_.begin(), current_.end(), 0);
}
