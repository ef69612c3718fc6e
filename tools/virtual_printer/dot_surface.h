// A field of printer dots: 1 = printed (black), 0 = paper. Rows grow downward on demand, so
// a receipt is as long as what was printed on it.
#ifndef ORVEL_TOOLS_DOT_SURFACE_H
#define ORVEL_TOOLS_DOT_SURFACE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Whether any of count dots is printed.
inline bool AnyPrinted(const uint8_t* dots, int count) {
    return count > 0 && std::memchr(dots, 1, size_t(count)) != nullptr;
}

class DotSurface {
  public:
    DotSurface() = default;
    DotSurface(int width, int height)
        : width_(width), height_(height), dots_(size_t(width) * height) {}

    int width() const { return width_; }
    int height() const { return height_; }
    bool Dot(int x, int y) const {
        return x >= 0 && y >= 0 && x < width_ && y < height_ && dots_[size_t(y) * width_ + x];
    }
    // Dots left or right of the surface are dropped; rows below it are added.
    void SetDot(int x, int y, bool printed = true);
    void EnsureHeight(int height);
    // Room for rows up to height without moving the dots; untouched rows take no memory yet.
    void Reserve(int height) { dots_.reserve(size_t(width_) * height); }
    // No rows left; the room they took is kept for the next ones.
    void Clear() {
        dots_.clear();
        height_ = 0;
    }
    // Row y (0 <= y < height()), width() dots.
    uint8_t* Row(int y) { return dots_.data() + size_t(y) * width_; }
    const uint8_t* Row(int y) const { return dots_.data() + size_t(y) * width_; }
    // Copies the printed dots of source with its top left corner at (x, y).
    void Paste(const DotSurface& source, int x, int y);
    // Turned clockwise by quarter turns (0-3).
    DotSurface Turned(int quarterTurns) const;
    // The rightmost printed column + 1 (0 when blank).
    int UsedWidth() const;
    const std::vector<uint8_t>& dots() const { return dots_; }

  private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> dots_;
};

#endif
