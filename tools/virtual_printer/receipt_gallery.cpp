/*
 * Holds finished receipts in a deque bounded by count and by picture bytes. Add trims a receipt,
 * appends it and drops from the front until both bounds hold or, for the bytes, one receipt is
 * left. One mutex covers the deque and pngBytes_, which must stay the sum of the picture sizes
 * held.
 */
#include "receipt_gallery.h"

#include <utility>

namespace {

void TrimText(GalleryReceipt* receipt) {
    size_t bytes = 0, kept = 0;
    // Lines are kept whole, each counted with one byte extra: a first line of 32768 bytes still
    // fits, but then not even an empty one does.
    while (kept < receipt->text.size() && bytes + receipt->text[kept].size() <= kGalleryTextBytes)
        bytes += receipt->text[kept++].size() + 1;
    receipt->textLinesLeftOut += receipt->text.size() - kept;
    receipt->text.resize(kept);
}

void TrimList(std::vector<std::string>* list, size_t* leftOut) {
    if (list->size() <= kGalleryListed) return;
    *leftOut += list->size() - kGalleryListed;
    list->resize(kGalleryListed);
}

} // namespace

void ReceiptGallery::Add(GalleryReceipt receipt) {
    TrimText(&receipt);
    TrimList(&receipt.events, &receipt.listedLeftOut);
    TrimList(&receipt.unknown, &receipt.listedLeftOut);
    std::lock_guard<std::mutex> lock(mutex_);
    // Read before the move below empties receipt.
    pngBytes_ += receipt.png ? receipt.png->size() : 0;
    receipts_.push_back(std::move(receipt));
    while (receipts_.size() > kGalleryReceipts ||
           (pngBytes_ > kGalleryPngBytes && receipts_.size() > 1))
        DropOldest();
}

void ReceiptGallery::DropOldest() {
    // Add already holds mutex_ here; locking it again would deadlock.
    pngBytes_ -= receipts_.front().png ? receipts_.front().png->size() : 0;
    receipts_.pop_front();
}

std::vector<GalleryReceipt> ReceiptGallery::Since(int after) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<GalleryReceipt> newer;
    // Stopping at the first older number relies on receipts being added in ascending order.
    for (auto receipt = receipts_.rbegin(); receipt != receipts_.rend() && receipt->number > after;
         ++receipt)
        newer.push_back(*receipt);
    return newer;
}

std::shared_ptr<const std::string> ReceiptGallery::Png(int number) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const GalleryReceipt& receipt : receipts_)
        if (receipt.number == number) return receipt.png;
    return nullptr;
}

int ReceiptGallery::newest() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return receipts_.empty() ? 0 : receipts_.back().number;
}
