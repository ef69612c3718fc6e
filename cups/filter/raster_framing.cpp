/*
 * Follows the raster stream byte by byte in a state machine, without decoding pixels, to find
 * where each page ends and the next header begins. Position, byte order and counters live in the
 * members, so a row or run may be split between calls at any byte. Sync words and headers are
 * taken whole or not at all. AcceptHeader sets up the counters for a page's rows, and EndOfRun
 * picks the next state within compressed ones.
 */
#include "raster_framing.h"

#include "filter_messages.h"
#include "page_dots.h"

#include <cups/raster.h>

#include <algorithm>
#include <cstring>

// AcceptHeader reads fields at the struct's offsets, so the struct must match the bytes in the
// stream.
static_assert(sizeof(cups_page_header2_t) == kRasterHeaderSize, "the raster header's size");

size_t RasterFraming::Advance(const unsigned char* bytes, size_t from, size_t to) {
    size_t at = from;
    // A refusal is final: later calls return from at once.
    while (at < to && refusal_.empty()) {
        const size_t left = to - at;
        switch (state_) {
        case State::kSync: {
            if (left < kRasterSyncSize) return at;
            uint32_t sync;
            memcpy(&sync, bytes + at, sizeof sync);
            compressed_ = sync == CUPS_RASTER_SYNCv2 || sync == CUPS_RASTER_REVSYNCv2;
            swapped_ = sync == CUPS_RASTER_REVSYNC || sync == CUPS_RASTER_REVSYNCv1 ||
                       sync == CUPS_RASTER_REVSYNCv2;
            if (!compressed_ && !swapped_ && sync != CUPS_RASTER_SYNC &&
                sync != CUPS_RASTER_SYNCv1) {
                refusal_ = filter_messages::kNotRaster;
                return at;
            }
            at += kRasterSyncSize;
            state_ = State::kHeader;
            break;
        }
        case State::kHeader:
            // A refused header is not stepped over, so the position returned lies before it and
            // libcups does not get it.
            if (left < kRasterHeaderSize || !AcceptHeader(bytes + at)) return at;
            at += kRasterHeaderSize;
            break;
        case State::kPlainRows: {
            const size_t step = static_cast<size_t>(std::min<uint64_t>(left, plainBytesLeft_));
            at += step;
            plainBytesLeft_ -= step;
            if (plainBytesLeft_ == 0) state_ = State::kHeader;
            break;
        }
        case State::kLineRepeat:
            // The byte counts repeats after the first line: 0 is one line, 3 is four. The minimum
            // stops at the page's end: with 2 lines left, a byte of 4 takes 2 and not 5, which
            // would wrap the unsigned counter.
            linesLeft_ -= std::min(linesLeft_, bytes[at++] + 1u);
            lineBytesLeft_ = bytesPerLine_;
            state_ = State::kRun;
            break;
        case State::kRun: {
            const unsigned code = bytes[at++];
            if (code == 128) {
                lineBytesLeft_ = 0;
                EndOfRun();
            } else if (code > 128) {
                // 255 announces 2 literal bytes and 129 announces 128, cut to what the line still
                // needs. The plain rows' counter serves here for the literals.
                plainBytesLeft_ = std::min(257 - code, lineBytesLeft_);
                lineBytesLeft_ -= static_cast<unsigned>(plainBytesLeft_);
                state_ = State::kLiteral;
            } else {
                // One byte follows in the stream but stands for code + 1 bytes of the line, so the
                // line's count drops by more than the input moves.
                lineBytesLeft_ -= std::min(code + 1, lineBytesLeft_);
                state_ = State::kRepeatedByte;
            }
            break;
        }
        case State::kLiteral: {
            const size_t step = static_cast<size_t>(std::min<uint64_t>(left, plainBytesLeft_));
            at += step;
            plainBytesLeft_ -= step;
            if (plainBytesLeft_ == 0) EndOfRun();
            break;
        }
        case State::kRepeatedByte:
            ++at;
            EndOfRun();
            break;
        }
    }
    return at;
}

// After a run's bytes: the next run, the next line, or the next page's header.
void RasterFraming::EndOfRun() {
    // linesLeft_ was lowered when the repeat byte was read, so 0 here means the page's last line
    // has just ended.
    if (lineBytesLeft_ > 0)
        state_ = State::kRun;
    else
        state_ = linesLeft_ > 0 ? State::kLineRepeat : State::kHeader;
}

bool RasterFraming::AcceptHeader(const unsigned char* header) {
    const PageFormat format = FormatOf(header, swapped_);
    // The page number is the one this header would get; pages_ and the counters change only once
    // it is accepted.
    refusal_ = CheckPageFormat(format, dotsPerLine_, pages_ + 1);
    if (!refusal_.empty()) return false;
    ++pages_;
    bytesPerLine_ = format.bytesPerLine;
    // At least 1, since CheckPageFormat refuses a page without rows; kLineRepeat would otherwise
    // take a byte of the next header for a repeat count.
    linesLeft_ = format.height;
    if (compressed_) {
        state_ = State::kLineRepeat;
    } else {
        plainBytesLeft_ = uint64_t(format.height) * format.bytesPerLine;
        state_ = State::kPlainRows;
    }
    return true;
}
