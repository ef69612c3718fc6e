/*
 * Encodes printer commands and gathers a page's dot rows into bands for the sink. BeginPage sizes
 * the band; AddRow copies printed rows into it and counts blank ones, which belong below the
 * band's rows until the next printed row settles them. EndPage sends what is left, AbandonPage
 * drops it.
 */
#include "receipt_stream.h"

#include "raster/gs_v0_raster.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kGs = 0x1D;

bool IsBlank(const unsigned char* dots, int bytes) {
    for (int i = 0; i < bytes; ++i)
        if (dots[i] != 0) return false;
    return true;
}

} // namespace

bool ReceiptStream::Initialise() {
    return Send({kEsc, '@'});
}

bool ReceiptStream::DrawerPulse(int drawer, int pulseMs) {
    // ESC p counts in units of 2 ms: 200 ms gives 100, 1 ms is raised to 1, 600 ms is capped at
    // 255.
    const int units = std::clamp(pulseMs / 2, 1, 255);
    const auto t = static_cast<unsigned char>(units);
    return Send({kEsc, 'p', static_cast<unsigned char>(drawer == 0 ? 0 : 1), t, t});
}

bool ReceiptStream::Feed(int dots) {
    // 600 dots go out as 255, 255 and 90; zero or less sends nothing.
    while (dots > 0) {
        const int step = std::min(dots, kMaxFeedPerCommand);
        if (!Send({kEsc, 'J', static_cast<unsigned char>(step)})) return false;
        dots -= step;
    }
    return true;
}

bool ReceiptStream::Cut() {
    return Send({kGs, 'V', 'B', 0});
}

void ReceiptStream::BeginPage(int bytesPerRow, bool keepBlankLead) {
    keepBlankLead_ = keepBlankLead;
    printedRow_ = false;
    bytesPerRow_ = bytesPerRow;
    bandRowCount_ = 0;
    heldBlankRows_ = 0;
    band_.assign(static_cast<size_t>(kBandRows) * bytesPerRow, 0);
}

bool ReceiptStream::AddRow(const unsigned char* dots) {
    if (IsBlank(dots, bytesPerRow_)) {
        ++heldBlankRows_;
        return true;
    }
    // Rows held before the first printed one are the page's lead; a page with none printed
    // keeps them as its tail.
    if (!printedRow_ && !keepBlankLead_) heldBlankRows_ = 0;
    printedRow_ = true;
    if (!SendHeldBlankRows()) return false;
    // There is room for the row because a band that reaches kBandRows is sent at once.
    memcpy(&band_[static_cast<size_t>(bandRowCount_) * bytesPerRow_], dots, bytesPerRow_);
    return ++bandRowCount_ < kBandRows || SendBand();
}

bool ReceiptStream::EndPage(bool skipBlankTail) {
    if (skipBlankTail) heldBlankRows_ = 0;
    // Held rows go first: as feeds they push the band out ahead of them, as white rows they join
    // it.
    return SendHeldBlankRows() && SendBand();
}

void ReceiptStream::AbandonPage() {
    bandRowCount_ = 0;
    heldBlankRows_ = 0;
}

bool ReceiptStream::SendBand() {
    if (bandRowCount_ == 0) return true;
    std::vector<unsigned char> header;
    AppendGsV0Header(header, bytesPerRow_, bandRowCount_);
    const size_t rowBytes = static_cast<size_t>(bandRowCount_) * bytesPerRow_;
    bandRowCount_ = 0;
    return Send(header) && sink_.Write(band_.data(), rowBytes);
}

// Blank rows between printed ones: a feed after the band so far, or white rows in the band.
bool ReceiptStream::SendHeldBlankRows() {
    const int blank = heldBlankRows_;
    heldBlankRows_ = 0;
    if (blank == 0) return true;
    if (blankLinesAsFeeds_) return SendBand() && Feed(blank);
    // With 60 rows in the band and 10 held, 4 fill it and 6 start the next.
    for (int i = 0; i < blank; ++i) {
        // The buffer may still hold an earlier band's dots, so a white row has to be cleared.
        memset(&band_[static_cast<size_t>(bandRowCount_) * bytesPerRow_], 0, bytesPerRow_);
        if (++bandRowCount_ == kBandRows && !SendBand()) return false;
    }
    return true;
}
