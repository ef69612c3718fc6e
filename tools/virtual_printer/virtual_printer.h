// A virtual 80 mm receipt printer (576 dots per line, 203 dpi): it interprets the byte stream
// that the SDK sends, draws what a printer would print, ends a receipt picture at every cut,
// answers the status and identity requests from configurable state, and lists every byte
// sequence it does not understand (those bytes are skipped, not guessed at).
#ifndef ORVEL_TOOLS_VIRTUAL_PRINTER_H
#define ORVEL_TOOLS_VIRTUAL_PRINTER_H

#include "dot_surface.h"
#include "font_cells.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

constexpr int kPaperDots = 576;

// What the printer holds at most, whatever arrives, so that a program serving strangers stays
// within a fixed amount of memory (under 256 MB with KeepReceipts(false)) and a fixed time per
// byte received:
// - a receipt is at most kLongestReceiptDots long (about 8 m): one that would be longer is cut
//   there and goes on as the next receipt, and the cut is listed among the events;
constexpr int kLongestReceiptDots = 1 << 16;
// - a command's data is held only when its declared length is within kLargestCommandBytes
//   (GS v 0 and GS 8 L; the other commands' lengths are smaller by their form: GS ( and ESC (
//   64 KiB, FS q 1 MiB); a longer one is listed and its bytes taken for what follows;
constexpr size_t kLargestCommandBytes = size_t(16) << 20;
// - the first kListedSequences sequences not understood are listed, kShownBytes bytes of each,
//   and so are the first kListedSequences events; beyond that they are only counted;
constexpr size_t kListedSequences = 10000;
constexpr size_t kShownBytes = 64;
// - a receipt's text view holds at most kLongestReceiptText bytes (far more than 8 m of paper
//   can show; lines printed over each other in page mode could grow it): past that the receipt
//   is cut as well.
constexpr size_t kLongestReceiptText = size_t(8) << 20;

// What the printer answers. status[n] is the reply byte to DLE EOT n (n = 1 ... 5).
struct PrinterConditions {
    uint8_t status[6] = {0, 0x16, 0x12, 0x12, 0x12, 0x00};
    std::map<int, std::string> identity = {{0x01, "\x20"},     {0x02, "\x02"},  {0x03, "\x10"},
                                           {0x41, "V1.00"},    {0x42, "ORVEL"}, {0x43, "VP-80"},
                                           {0x44, "VP0000001"}};
    std::string name = "VP-80"; // the answer to 13 76; replaced by 13 75
};

// Sets the status bits of one named condition: "ready" (all replies healthy), "offline",
// "cover-open", "error", "cutter-error", "recoverable-error", "paper-near-end", "paper-end",
// or "special-XX" (kind-5 reply byte XX in hex). False for an unknown name.
bool ApplyCondition(PrinterConditions* conditions, const std::string& name);

struct UnknownSequence {
    size_t offset = 0;          // position in the whole stream
    std::vector<uint8_t> bytes; // the bytes that were skipped
    std::string name = {};      // what the command is, when it is known but cannot be drawn
};
// "offset 12: 1B 99" for listings, "offset 40: 1D 28 6B ... (QR model 1 symbol)" with a name.
std::string DescribeUnknown(const UnknownSequence& unknown);

// A command with no visible effect (drawer pulse, buzzer) or a style the pictures do not show
// (condensed), kept where it happened: the receipt it belongs to (from 1) and the dot row.
struct PrinterEvent {
    size_t offset = 0; // position in the whole stream
    int receipt = 1;
    int row = 0;
    std::string what; // "drawer 1 pulse 100 ms"
};
// "drawer 1 pulse 100 ms at receipt 1, row 540".
std::string DescribeEvent(const PrinterEvent& event);

class VirtualPrinter {
  public:
    explicit VirtualPrinter(const FontFiles& fonts = DefaultFontFiles());
    ~VirtualPrinter();
    VirtualPrinter(const VirtualPrinter&) = delete;
    VirtualPrinter& operator=(const VirtualPrinter&) = delete;

    // Interprets the next bytes of the stream (a command may be split across calls) and
    // returns what the printer answers to them.
    std::vector<uint8_t> Feed(const uint8_t* bytes, size_t count);
    std::vector<uint8_t> Feed(const std::vector<uint8_t>& bytes) {
        return Feed(bytes.data(), bytes.size());
    }
    // End of the stream: prints what is pending, lists an incomplete command as unknown and
    // ends the receipt in progress when anything was printed on it.
    void Finish();

    PrinterConditions& conditions();
    // Every finished receipt (one per cut), and the one in progress.
    const std::vector<DotSurface>& receipts() const;
    const DotSurface& paper() const;
    // The first kListedSequences sequences not understood, and how many more there were.
    const std::vector<UnknownSequence>& unknown() const;
    size_t unknownNotListed() const;
    // The first kListedSequences events, and how many more there were.
    const std::vector<PrinterEvent>& events() const;
    size_t eventsNotListed() const;
    // The characters of each printed text line of every receipt, finished or in progress;
    // a receipt's lines end at its cut. Kept only while KeepReceipts is on.
    const std::vector<std::vector<std::string>>& textLines() const;
    // Called with each receipt's text lines (UTF-8) as it is finished, with its number from 1.
    void OnReceiptText(std::function<void(const std::vector<std::string>&, int)> handler);
    // Called with each receipt as it is finished, with its number from 1.
    void OnReceipt(std::function<void(const DotSurface&, int)> handler);
    // With false, finished receipts go only to the OnReceipt handler and receipts() stays
    // empty, so a printer serving for days holds no more than the receipt in progress.
    void KeepReceipts(bool keep);
    // False when the fonts could not be loaded (text then prints blank).
    bool fontsLoaded() const;

    // The interpreter's state, defined for its own source files in printer_state.h.
    struct State;

  private:
    std::unique_ptr<State> state_;
};

#endif
