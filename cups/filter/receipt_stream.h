// The printer's side of a job: ESC @, drawer pulses, pages as GS v 0 bands of dot rows, blank
// rows as ESC J feeds, feeds and cuts. Every command is written whole or not at all: the rows
// of a band are collected first and the band goes out only once it is complete.
#ifndef ORVEL_CUPS_FILTER_RECEIPT_STREAM_H
#define ORVEL_CUPS_FILTER_RECEIPT_STREAM_H

#include "byte_sink.h"

#include <vector>

// Rows per GS v 0 band: a band of 576 dots is 4.6 KB, below what any link of the SDK takes in
// one piece (USB sends 384-row bands), and the filter holds only one.
constexpr int kBandRows = 64;
// The most ESC J feeds in one command.
constexpr int kMaxFeedPerCommand = 255;

class ReceiptStream {
  public:
    ReceiptStream(ByteSink& sink, bool blankLinesAsFeeds)
        : sink_(sink), blankLinesAsFeeds_(blankLinesAsFeeds) {}

    bool Initialise();                         // 1B 40
    bool DrawerPulse(int drawer, int pulseMs); // 1B 70 m t1 t2, drawer 0 or 1, t2 = t1
    bool Feed(int dots);                       // 1B 4A n, as many as it takes
    bool Cut();                                // 1D 56 42 00: feed to the cutter, partial cut

    // A page of rows bytesPerRow wide (bit 7 the leftmost dot, 1 = printed). Without
    // keepBlankLead the blank rows before its first printed row are dropped: a page shorter
    // than the paper size comes centred on it.
    void BeginPage(int bytesPerRow, bool keepBlankLead = true);
    // The next row. Blank rows are held as a count until a printed row follows them.
    bool AddRow(const unsigned char* dots);
    // Sends the band in progress and the blank rows held (dropped when skipBlankTail).
    bool EndPage(bool skipBlankTail);
    // Drops the band in progress and the blank rows held: nothing of them is sent.
    void AbandonPage();

  private:
    bool SendBand();
    bool SendHeldBlankRows();
    bool Send(const std::vector<unsigned char>& bytes) {
        return sink_.Write(bytes.data(), bytes.size());
    }

    ByteSink& sink_;
    bool blankLinesAsFeeds_;
    bool keepBlankLead_ = false;
    bool printedRow_ = false; // a printed row has come on this page
    int bytesPerRow_ = 0;
    int bandRowCount_ = 0;
    int heldBlankRows_ = 0;
    std::vector<unsigned char> band_; // kBandRows rows
};

#endif
