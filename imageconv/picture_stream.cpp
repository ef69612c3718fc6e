/*
 * Turns gray rows into upright 1-bit rows for a RowOutput. PrintedPicture takes decoded rows from
 * the top, shrinks them when the fitted size differs, then passes them on, mirrors them or holds
 * the whole picture, as the orientation needs; OneBitStep thresholds or dithers the result and
 * calls the output. Callers must run begin, feed the rows, then run finish, which releases
 * whatever is still held before it finishes the output. A row's failure stays in status_ and stops
 * the later ones. ScatteredBox does the scaling instead for pixels that arrive out of row order.
 */
#include "picture_stream.h"

#include "bmp_format.h"
#include "floyd_steinberg.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned char kThresholdWhite = 128;

} // namespace

// fitWidth limits the printed width, so the size is turned upright, fitted and turned back. A
// stored 4000 x 3000 picture of orientation 6 prints as 3000 x 4000; fitted to 600 it is 600 x
// 800, which is 800 x 600 as stored.
PictureSize FittedStoredSize(PictureSize stored, int orientation, uint32_t fitWidth) {
    const PictureSize upright = Oriented(stored, orientation);
    return Oriented(FittedSize(upright.width, upright.height, fitWidth), orientation);
}

OneBitStep::OneBitStep(int method, int width, RowOutput& out)
    : width_(width), bmpRow_(static_cast<size_t>(BmpRowBytes(1, static_cast<uint64_t>(width)))),
      out_(out) {
    if (DiffusesError(method)) diffusion_ = std::make_unique<ErrorDiffusion>(method, width);
    if (diffusion_) group_ = diffusion_->rowsAtOnce();
    // Buffers for several rows are needed only when the diffusion works on a group; otherwise each
    // row goes straight into bmpRow_.
    if (group_ > 1) {
        held_.assign(static_cast<size_t>(group_), std::vector<unsigned char>(width));
        heldBmp_.assign(static_cast<size_t>(group_), std::vector<unsigned char>(bmpRow_.size()));
    }
}

// Dithers the held rows (all of a group at once, fewer one by one) and hands them on.
int OneBitStep::flush(int count) {
    if (count == group_) {
        // Fixed arrays, so rowsAtOnce() must not exceed kMostDiffusionRows.
        const unsigned char* gray[kMostDiffusionRows] = {};
        unsigned char* out[kMostDiffusionRows] = {};
        for (int k = 0; k < group_; ++k) {
            gray[k] = held_[k].data();
            out[k] = heldBmp_[k].data();
        }
        diffusion_->rows(gray, out);
    } else {
        for (int k = 0; k < count; ++k)
            diffusion_->row(held_[k].data(), heldBmp_[k].data());
    }
    // Cleared before the rows go out, so an early return cannot leave them to be flushed twice.
    heldCount_ = 0;
    for (int k = 0; k < count; ++k) {
        const int status = out_.row(heldFirstY_ + k, heldBmp_[k].data());
        if (status != OneBitDllPictureDone) return status;
    }
    return OneBitDllPictureDone;
}

int OneBitStep::row(int y, const unsigned char* gray) {
    unsigned char* out = bmpRow_.data();
    if (group_ > 1) {
        // flush numbers the rows from this one upwards, so rows of a group must be consecutive.
        if (heldCount_ == 0) heldFirstY_ = y;
        // Copied, because callers reuse their row buffer before the group is full.
        memcpy(held_[heldCount_].data(), gray, static_cast<size_t>(width_));
        return ++heldCount_ == group_ ? flush(group_) : OneBitDllPictureDone;
    }
    if (diffusion_) {
        diffusion_->row(gray, out);
        return out_.row(y, out);
    }
    // bmpRow_ still holds the previous row; the tail loop only sets bits, and the padding must be
    // zero.
    memset(out, 0, bmpRow_.size());
    int x = 0;
    // Eight pixels make a byte, the leftmost in the top bit: 200, 10, 128 and five zeros give
    // 10100000, 0xA0.
    for (; x + 8 <= width_; x += 8) {
        unsigned bits = 0;
        for (int b = 0; b < 8; ++b)
            bits = (bits << 1) | (gray[x + b] >= kThresholdWhite ? 1u : 0u);
        out[x >> 3] = static_cast<unsigned char>(bits);
    }
    // The last width % 8 pixels: at width 10, x = 8 and 9 set 0x80 and 0x40 of byte 1.
    for (; x < width_; ++x)
        if (gray[x] >= kThresholdWhite) out[x >> 3] |= static_cast<unsigned char>(0x80 >> (x & 7));
    return out_.row(y, out);
}

int OneBitStep::finish() {
    return heldCount_ > 0 ? flush(heldCount_) : OneBitDllPictureDone;
}

// An orientation outside 1 to 8 counts as upright. oneBit_ gets the printed width by way of
// orientation_, so that member must be declared before it.
PrintedPicture::PrintedPicture(PictureSize decoded, PictureSize fitted, int orientation, int method,
                               RowOutput& out)
    : decoded_(decoded), fitted_(fitted),
      orientation_(orientation >= 1 && orientation <= 8 ? orientation : kUpright), out_(out),
      oneBit_(method, Oriented(fitted, orientation_).width, out) {
    // The callback returns nothing, so a failure travels through status_, and rows the scaler
    // gives after one are dropped. It captures `this`: the picture must not move while the scaler
    // lives.
    if (decoded.width != fitted.width || decoded.height != fitted.height)
        scaler_ = std::make_unique<BoxDownscaler>(decoded, fitted,
                                                  [this](int, const unsigned char* row, int) {
                                                      if (status_ == OneBitDllPictureDone)
                                                          status_ = oriented(row);
                                                  });
    if (orientation_ == 2) mirror_.resize(static_cast<size_t>(fitted.width));
    // From orientation 3 on, the first printed row needs the last stored row or a column of all
    // rows, so nothing can print until the picture is complete.
    if (orientation_ > 2)
        held_.resize(static_cast<size_t>(fitted.width) * static_cast<size_t>(fitted.height));
}

int PrintedPicture::begin() {
    const PictureSize p = printed();
    return out_.begin(p.width, p.height);
}

// One decoded row may complete no fitted row; the status returned is that of whatever the scaler
// passed on during the call.
int PrintedPicture::take(const unsigned char* gray) {
    if (!scaler_) return takeFitted(gray);
    if (status_ != OneBitDllPictureDone) return status_;
    static_assert(sizeof(int) >= 4, "row numbers");
    scaler_->take(decodedRows_++, 0, gray, decoded_.width);
    return status_;
}

// For rows that come in pieces: each row's pieces must run left to right without gaps, because the
// one that ends at decoded_.width closes the row. Without a scaler they are joined in whole_
// first.
int PrintedPicture::takePiece(int x, const unsigned char* gray, int count) {
    if (status_ != OneBitDllPictureDone) return status_;
    const bool last = x + count == decoded_.width;
    if (scaler_) {
        scaler_->take(decodedRows_, x, gray, count);
        if (last) ++decodedRows_;
        return status_;
    }
    whole_.resize(static_cast<size_t>(decoded_.width));
    memcpy(whole_.data() + x, gray, static_cast<size_t>(count));
    return last ? takeFitted(whole_.data()) : status_;
}

int PrintedPicture::takeFitted(const unsigned char* gray) {
    if (status_ == OneBitDllPictureDone) status_ = oriented(gray);
    return status_;
}

int PrintedPicture::oriented(const unsigned char* gray) {
    if (fittedRows_ >= fitted_.height) return OneBitDllPictureDone; // never more than declared
    const int y = fittedRows_++;
    if (orientation_ == kUpright) return oneBit_.row(y, gray);
    const size_t w = static_cast<size_t>(fitted_.width);
    if (orientation_ == 2) {
        std::reverse_copy(gray, gray + w, mirror_.begin());
        return oneBit_.row(y, mirror_.data());
    }
    memcpy(held_.data() + static_cast<size_t>(y) * w, gray, w);
    return OneBitDllPictureDone;
}

int PrintedPicture::finish() {
    if (status_ != OneBitDllPictureDone) return status_;
    // Filled only for orientations 3 to 8, whose printing all happens here; the others have
    // already sent their rows to oneBit_.
    if (!held_.empty()) {
        // Printed pixel (X, Y) from stored pixel (x, y) of the fitted w x h picture.
        const int w = fitted_.width, h = fitted_.height;
        const PictureSize p = printed();
        std::vector<unsigned char> row(static_cast<size_t>(p.width));
        for (int Y = 0; Y < p.height && status_ == OneBitDllPictureDone; ++Y) {
            for (int X = 0; X < p.width; ++X) {
                int x = X, y = Y;
                // Orientation 6 with w = 4, h = 3 prints 3 x 4: printed (0, 0) reads stored (0,
                // 2), so the bottom left corner moves to the top left, a clockwise quarter turn.
                switch (orientation_) {
                case 3:
                    x = w - 1 - X, y = h - 1 - Y;
                    break;
                case 4:
                    y = h - 1 - Y;
                    break;
                case 5:
                    x = Y, y = X;
                    break;
                case 6:
                    x = Y, y = h - 1 - X;
                    break;
                case 7:
                    x = w - 1 - Y, y = h - 1 - X;
                    break;
                default:
                    x = w - 1 - Y, y = X;
                    break; // 8
                }
                row[static_cast<size_t>(X)] = held_[static_cast<size_t>(y) * w + x];
            }
            status_ = oneBit_.row(Y, row.data());
        }
        if (status_ != OneBitDllPictureDone) return status_;
    }
    // The dither may still hold part of a group, which has to reach the output before the output
    // finishes.
    if ((status_ = oneBit_.finish()) != OneBitDllPictureDone) return status_;
    return out_.finish();
}

ScatteredBox::ScatteredBox(PictureSize source, PictureSize out)
    : source_(source), out_(out), same_(source.width == out.width && source.height == out.height),
      area_(static_cast<uint64_t>(source.width) * static_cast<uint64_t>(source.height)) {
    const size_t pixels = static_cast<size_t>(out.width) * static_cast<size_t>(out.height);
    if (same_) {
        gray_.resize(pixels);
        return;
    }
    // Weights are whole numbers: each source pixel spreads out.width * out.height units, and each
    // new pixel collects area_ units, so a sum reaches at most 255 * area_.
    sums_.resize(pixels);
    // A source column covers out.width units of the W units of each new column.
    const uint64_t W = static_cast<uint64_t>(source.width), span = static_cast<uint64_t>(out.width);
    column_.resize(static_cast<size_t>(source.width));
    columnFirst_.resize(static_cast<size_t>(source.width));
    for (uint64_t x = 0; x < W; ++x) {
        // From 5 columns to 2, column 2 starts at unit 4 and the edge is at 5: one unit goes to
        // new column 0, the other to column 1. The output must not be wider than the source, or a
        // column could span more than two.
        const uint64_t start = x * span, c = start / W, edge = (c + 1) * W;
        column_[x] = static_cast<uint32_t>(c);
        columnFirst_[x] = std::min(start + span, edge) - start;
    }
}

// Pixels may come in any order, but each exactly once, or the sums no longer weigh area_.
void ScatteredBox::add(int x, int y, unsigned char gray) {
    const size_t w = static_cast<size_t>(out_.width);
    if (same_) {
        gray_[static_cast<size_t>(y) * w + static_cast<size_t>(x)] = gray;
        return;
    }
    const uint64_t H = static_cast<uint64_t>(source_.height),
                   hSpan = static_cast<uint64_t>(out_.height);
    const uint64_t wSpan = static_cast<uint64_t>(out_.width);
    const uint64_t start = static_cast<uint64_t>(y) * hSpan, row = start / H, edge = (row + 1) * H;
    const uint64_t firstRow = std::min(start + hSpan, edge) - start, secondRow = hSpan - firstRow;
    const size_t c = column_[static_cast<size_t>(x)];
    const uint64_t firstColumn = columnFirst_[static_cast<size_t>(x)];
    const uint64_t secondColumn = wSpan - firstColumn;
    const uint64_t g = gray;
    uint64_t* top = sums_.data() + row * w;
    top[c] += g * firstColumn * firstRow;
    // The last source column ends exactly on an edge, so its second share is 0 and c + 1 is not
    // touched past the row. The last source row is kept inside the same way.
    if (secondColumn > 0) top[c + 1] += g * secondColumn * firstRow;
    if (secondRow > 0) {
        uint64_t* below = top + w;
        below[c] += g * firstColumn * secondRow;
        if (secondColumn > 0) below[c + 1] += g * secondColumn * secondRow;
    }
}

// Call once all pixels are added. The rows enter by takeFitted, past any scaler, so they must have
// the picture's fitted size.
int ScatteredBox::handOver(PrintedPicture& picture) {
    const size_t w = static_cast<size_t>(out_.width);
    std::vector<unsigned char> row(same_ ? 0 : w);
    for (int y = 0; y < out_.height; ++y) {
        const unsigned char* gray = nullptr;
        if (same_) {
            gray = gray_.data() + static_cast<size_t>(y) * w;
        } else {
            const uint64_t* sums = sums_.data() + static_cast<size_t>(y) * w;
            // Half of area_ rounds to nearest: from 4 x 4 to 2 x 2, pixels 10, 20, 30 and 42 weigh
            // 4 each, and (408 + 8) / 16 = 26 for a mean of 25.5.
            for (size_t i = 0; i < w; ++i)
                row[i] = static_cast<unsigned char>((sums[i] + area_ / 2) / area_);
            gray = row.data();
        }
        const int status = picture.takeFitted(gray);
        if (status != OneBitDllPictureDone) return status;
    }
    return OneBitDllPictureDone;
}
