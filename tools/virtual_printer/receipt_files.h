// The files the program writes for its receipts: NAME for the first picture, NAME with -2, -3
// ... before the extension for the next ones, and with --text the text view beside each. So
// that a client printing without end cannot fill the disk, only the newest receipts' files are
// kept: at most `keep` receipts and kKeptFileBytes in all, the oldest receipts' files deleted
// as new ones are written (never a file this program did not write).
#ifndef ORVEL_TOOLS_RECEIPT_FILES_H
#define ORVEL_TOOLS_RECEIPT_FILES_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

constexpr size_t kKeptReceiptFiles = 1000;
constexpr uint64_t kKeptFileBytes = uint64_t(1) << 30;
constexpr size_t kMostKeptReceiptFiles = 1000000;

class ReceiptFiles {
  public:
    ReceiptFiles(std::string first, size_t keep) : first_(std::move(first)), keep_(keep) {}

    // receipt.png, receipt-2.png, ...; their text views receipt.txt, receipt-2.txt, ...
    std::string PictureName(int number) const;
    std::string TextName(int number) const;
    // Counts a file written for receipt number (the newest so far, or the same one), then
    // deletes the oldest receipts' files while the bounds are passed; the newest receipt's
    // files always stay.
    void Written(int number, const std::string& path);

  private:
    struct Kept {
        int number;
        std::vector<std::string> paths;
        uint64_t bytes;
    };
    std::string first_;
    size_t keep_;
    std::deque<Kept> kept_; // oldest first
    uint64_t bytes_ = 0;
};

#endif
