// The raster filter's core on any CUPS raster stream, its options from the first byte: no input
// may crash it, hang it or make it hold more than a band and a row, and whatever it sends is a
// sequence of whole commands with rasters no wider than the printer's line. Seeds (corpus/
// cups_raster/) are written by the test helper cups_filter_make_raster_seeds.
#include "fuzz_input.h"
#include "raster_fixtures.h"
#include "raster_job.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class CollectingSink : public ByteSink {
  public:
    bool Write(const unsigned char* bytes, size_t count) override {
        data.insert(data.end(), bytes, bytes + count);
        return true;
    }
    Bytes data;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput input(data, size);
    const uint8_t choice = input.byte();
    FilterOptions options;
    options.dotsPerLine = (choice & 1) != 0 ? 384 : 576;
    options.blankLinesAsFeeds = (choice & 2) != 0;
    options.skipBlankTail = (choice & 4) != 0;
    options.ditherMethod = (choice >> 3) & 3;
    options.cut = static_cast<CutWhen>((choice >> 5) % 3);
    options.drawers[0].when = (choice & 0x80) != 0 ? DrawerWhen::kAfterJob : DrawerWhen::kNever;
    CollectingSink sink;
    ConvertRasterBytes(input.rest(), input.restSize(), options, sink);
    std::vector<PrinterCommand> commands;
    std::string error;
    if (!ReadCommands(sink.data, &commands, &error)) abort();
    for (const PrinterCommand& command : commands)
        if (command.text[0] == 'v' && command.rows.size() > 0 &&
            static_cast<int>(sink.data[command.offset + 4] | sink.data[command.offset + 5] << 8) >
                options.dotsPerLine / 8)
            abort();
    return 0;
}
