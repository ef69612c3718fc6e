// The receipts the live view shows: the last kGalleryReceipts finished ones, each with its
// picture as PNG bytes, its text view, its events and what was not understood in it. Older
// receipts are dropped, and so is the oldest while the pictures kept pass kGalleryPngBytes, so
// the view holds a fixed amount of memory however long the printer runs. Safe to use from
// several threads.
#ifndef ORVEL_TOOLS_RECEIPT_GALLERY_H
#define ORVEL_TOOLS_RECEIPT_GALLERY_H

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

constexpr size_t kGalleryReceipts = 50;
constexpr size_t kGalleryPngBytes = size_t(64) << 20;
// Each receipt's text view is kept up to kGalleryTextBytes, and kGalleryListed events and
// sequences not understood; what is left out is counted.
constexpr size_t kGalleryTextBytes = size_t(32) << 10;
constexpr size_t kGalleryListed = 100;

struct GalleryReceipt {
    int number = 0; // from 1, as the printer counts its receipts
    int width = 0, height = 0;
    std::shared_ptr<const std::string> png; // shared with responses still being sent
    std::vector<std::string> text;
    size_t textLinesLeftOut = 0;
    std::vector<std::string> events;  // DescribeEvent's words
    std::vector<std::string> unknown; // DescribeUnknown's words
    size_t listedLeftOut = 0;         // events and sequences beyond the lists
};

class ReceiptGallery {
  public:
    // Keeps a finished receipt, trimming what it holds to the bounds above.
    void Add(GalleryReceipt receipt);
    // The receipts numbered above `after`, newest first.
    std::vector<GalleryReceipt> Since(int after) const;
    // The picture of receipt number, null when it is not (or no longer) kept.
    std::shared_ptr<const std::string> Png(int number) const;
    // The number of the newest receipt (0 before the first).
    int newest() const;

  private:
    void DropOldest();

    mutable std::mutex mutex_;
    std::deque<GalleryReceipt> receipts_; // oldest first
    size_t pngBytes_ = 0;
};

#endif
