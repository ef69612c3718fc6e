// The virtual printer's interpreter on any byte stream, fed in two reads split where the first
// byte says: no input may crash it, hang it or make it hold unbounded memory (receipts go only
// to the handler, as when the program serves for days), and no receipt it hands out may pass
// its length bound or the paper's width.
#include "fuzz_input.h"
#include "virtual_printer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const size_t split = input.byte();
    const uint8_t* stream = input.rest();
    const size_t length = input.restSize();
    const size_t first = split < length ? split : length;
    VirtualPrinter printer;
    printer.KeepReceipts(false);
    printer.OnReceipt([](const DotSurface& receipt, int) {
        if (receipt.height() > kLongestReceiptDots || receipt.width() != kPaperDots) std::abort();
    });
    printer.Feed(stream, first);
    printer.Feed(stream + first, length - first);
    printer.Finish();
    if (printer.unknown().size() > kListedSequences || printer.events().size() > kListedSequences)
        std::abort();
    return 0;
}
