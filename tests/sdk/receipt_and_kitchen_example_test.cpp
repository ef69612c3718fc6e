// The two-printer example: the receipt and the kitchen ticket each reach their own printer,
// whole, with nothing of the other.
#include "escpos_bytes.h"
#include "program_run.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Runs the example program with two plain files in place of its printers, then searches the bytes
// each file holds afterwards. One case covers a full run, the other a second printer path that
// cannot be opened, where the exit code and the error text are checked as well.
bool Contains(const Bytes& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

bool EndsWithCut(const Bytes& bytes) {
    // The size test must come first: with fewer than two bytes, size() - 2 would wrap around and
    // index outside the buffer.
    return bytes.size() >= 2 && bytes[bytes.size() - 2] == ESC && bytes.back() == 0x69;
}

TEST(ReceiptAndKitchenExample, EachTicketGoesToItsOwnPrinter) {
    TempDir folder;
    const std::string receipt = folder.file("receipt");
    const std::string kitchen = folder.file("kitchen");
    // Both files must exist beforehand, since the example reports a missing path as a printer it
    // cannot open.
    WriteFileBytes(receipt, {});
    WriteFileBytes(kitchen, {});
    ProgramRun run =
        RunProgram({ORVEL_TEST_BIN_DIR "/receipt_and_kitchen", receipt, kitchen}, {}, "", 60000);
    ASSERT_TRUE(run.finished && run.exitCode == 0) << run.Describe();
    const Bytes onReceipt = ReadFileBytes(receipt);
    const Bytes onKitchen = ReadFileBytes(kitchen);
    // The run of spaces is part of the match, so a change in column alignment fails here too.
    EXPECT_TRUE(Contains(onReceipt, "ORVEL BISTRO") &&
                Contains(onReceipt, "TOTAL            12.30"));
    EXPECT_TRUE(Contains(onKitchen, "KITCHEN - Table 4") && Contains(onKitchen, "2 x Soup"));
    EXPECT_FALSE(Contains(onReceipt, "KITCHEN"));
    EXPECT_FALSE(Contains(onKitchen, "BISTRO"));
    EXPECT_TRUE(EndsWithCut(onReceipt));
    EXPECT_TRUE(EndsWithCut(onKitchen));
}

TEST(ReceiptAndKitchenExample, APrinterThatDoesNotOpenIsNamed) {
    TempDir folder;
    const std::string receipt = folder.file("receipt");
    // Only the receipt file is created; "missing" stays absent so that opening it fails.
    WriteFileBytes(receipt, {});
    ProgramRun run =
        RunProgram({ORVEL_TEST_BIN_DIR "/receipt_and_kitchen", receipt, folder.file("missing")}, {},
                   "", 60000);
    ASSERT_TRUE(run.finished) << run.Describe();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, "cannot open the printer " + folder.file("missing") + "\n");
    // The receipt is still expected in its file although the run ends with exit code 1.
    EXPECT_TRUE(Contains(ReadFileBytes(receipt), "ORVEL BISTRO"));
}

} // namespace
