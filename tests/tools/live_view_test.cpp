// What the live view and the receipt files hold, whatever is printed: the gallery keeps the
// newest receipts within its count, picture bytes and text bounds, and --keep-files deletes the
// oldest receipts' files as new ones are written.
#include "receipt_gallery.h"
#include "test_files.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace {

GalleryReceipt Receipt(int number, size_t pngBytes) {
    GalleryReceipt receipt;
    receipt.number = number;
    receipt.png = std::make_shared<const std::string>(pngBytes, 'p');
    return receipt;
}

TEST(VirtualPrinterLiveView, TheGalleryKeepsTheNewestReceiptsWithinItsBounds) {
    ReceiptGallery gallery;
    for (int number = 1; number <= int(kGalleryReceipts) + 5; ++number)
        gallery.Add(Receipt(number, 10));
    std::vector<GalleryReceipt> kept = gallery.Since(0);
    ASSERT_EQ(kept.size(), kGalleryReceipts);
    EXPECT_EQ(kept.front().number, int(kGalleryReceipts) + 5) << "newest first";
    EXPECT_EQ(kept.back().number, 6);
    EXPECT_EQ(gallery.Png(5), nullptr);
    EXPECT_EQ(gallery.Since(int(kGalleryReceipts) + 3).size(), 2u);

    // Pictures: the oldest go while the bytes kept pass the bound; the newest always stays.
    const size_t third = kGalleryPngBytes / 3 + 1;
    for (int number = 100; number < 104; ++number)
        gallery.Add(Receipt(number, third));
    kept = gallery.Since(0);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].number, 103);
    gallery.Add(Receipt(104, kGalleryPngBytes * 2));
    ASSERT_EQ(gallery.Since(0).size(), 1u);
    EXPECT_NE(gallery.Png(104), nullptr);

    // Text and listings past their bounds are counted, not kept.
    GalleryReceipt wordy = Receipt(105, 1);
    wordy.text.assign(kGalleryTextBytes / 48 + 10, std::string(47, 't'));
    wordy.events.assign(kGalleryListed + 3, "drawer");
    wordy.unknown.assign(kGalleryListed + 4, "offset 0: 1B");
    gallery.Add(wordy);
    const GalleryReceipt shown = gallery.Since(104).at(0);
    size_t textBytes = 0;
    for (const std::string& line : shown.text)
        textBytes += line.size() + 1;
    EXPECT_LE(textBytes, kGalleryTextBytes);
    EXPECT_EQ(shown.text.size() + shown.textLinesLeftOut, wordy.text.size());
    EXPECT_EQ(shown.events.size(), kGalleryListed);
    EXPECT_EQ(shown.unknown.size(), kGalleryListed);
    EXPECT_EQ(shown.listedLeftOut, 7u);
}

TEST(VirtualPrinterLiveView, KeepFilesDeletesTheOldestReceiptsFiles) {
    TempDir dir;
    std::string five;
    for (char number = '1'; number <= '5'; ++number)
        five += std::string{number, '\n', '\x1d', 'V', '\0'};
    WriteFileText(dir.file("five.bin"), five);
    // Files that are not the program's own stay, whatever their names.
    WriteFileText(dir.file("r-9.png"), "mine");
    const std::string program = std::string(ORVEL_TEST_BIN_DIR) + "/orvel-virtual-printer";
    const int status = std::system((program + " --capture " + dir.file("five.bin") + " --out " +
                                    dir.file("r.png") + " --text --keep-files 2 >/dev/null")
                                       .c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const char* gone : {"r.png", "r.txt", "r-2.png", "r-2.txt", "r-3.png", "r-3.txt"})
        EXPECT_NE(access(dir.file(gone).c_str(), F_OK), 0) << gone;
    for (const char* kept : {"r-4.png", "r-4.txt", "r-5.png", "r-5.txt", "r-9.png"})
        EXPECT_EQ(access(dir.file(kept).c_str(), F_OK), 0) << kept;
    const int refused = std::system(
        (program + " --capture " + dir.file("five.bin") + " --keep-files 0 2>/dev/null").c_str());
    EXPECT_TRUE(WIFEXITED(refused) && WEXITSTATUS(refused) == 2);
}

} // namespace
