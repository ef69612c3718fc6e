// A CUPS raster stream's framing followed as libcups reads it: the sync word, each page header,
// and the page's rows, plain or compressed (a line-repeat byte, then runs: 128 clears the rest
// of the line, 129-255 is 257 - n literal bytes, 0-127 one byte n + 1 times; runs end at the
// line's end and repeats at the page's). Bytes reach libcups only once they are known to be
// rows, or a whole header that CheckPageHeader accepts, so libcups never sizes a buffer from a
// header the filter would refuse, and the end of the stream is told apart from a header cut
// short or garbage after a page.
#ifndef ORVEL_CUPS_FILTER_RASTER_FRAMING_H
#define ORVEL_CUPS_FILTER_RASTER_FRAMING_H

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kRasterSyncSize = 4;
constexpr size_t kRasterHeaderSize = 1796;

class RasterFraming {
  public:
    explicit RasterFraming(int dotsPerLine) : dotsPerLine_(dotsPerLine) {}

    // Follows bytes[from, to) of the stream (the caller keeps an incomplete sync word or header
    // for the next call) and returns how far libcups may read: to, or the start of a sync word
    // or header that is incomplete or refused.
    size_t Advance(const unsigned char* bytes, size_t from, size_t to);

    // Why the stream stops at a refused sync word or header (empty: not refused).
    const std::string& refusal() const { return refusal_; }
    // True where a stream may end: after a page's last row, at the next header's first byte.
    bool atPageEnd() const { return state_ == State::kHeader && pages_ > 0; }
    int pages() const { return pages_; }

  private:
    enum class State { kSync, kHeader, kPlainRows, kLineRepeat, kRun, kLiteral, kRepeatedByte };

    bool AcceptHeader(const unsigned char* header);
    void EndOfRun();

    int dotsPerLine_;
    State state_ = State::kSync;
    bool swapped_ = false;    // the stream's byte order is not this machine's
    bool compressed_ = false; // RaS2 (CUPS compressed, PWG)
    int pages_ = 0;           // headers accepted
    unsigned bytesPerLine_ = 0;
    unsigned linesLeft_ = 0;
    unsigned lineBytesLeft_ = 0;
    uint64_t plainBytesLeft_ = 0;
    std::string refusal_;
};

#endif
