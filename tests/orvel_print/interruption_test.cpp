// A job stopped by SIGINT or SIGTERM leaves the printer outside every command: the tool ends
// the picture band in progress with white rows before it goes, by the signal, so the next job
// prints. The printer is a FIFO that the test reads as far as it chooses, so the signal comes at
// a known point of the job whatever the machine's load; what it received is then interpreted by
// the virtual printer.
#include "escpos_bytes.h"
#include "fifo_printer.h"
#include "image_fixtures.h"
#include "test_files.h"
#include "tool_run.h"
#include "virtual_printer.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>

namespace {

constexpr int kWidth = 576, kRows = 3072; // 8 bands of 384 rows
constexpr size_t kRowBytes = kWidth / 8;
constexpr size_t kBandBytes = 8 + 384 * kRowBytes;
const char kNotice[] = "stopping once the printer has the command in progress (again to stop "
                       "at once)\n";

// What a picture job sent: whole GS v 0 rasters, one after another.
struct Rasters {
    bool whole = false; // the bytes are rasters and nothing else, none cut short
    size_t bands = 0;
    size_t blackBytes = 0;   // FF data bytes, all before the white ones
    bool blackFirst = false; // the data is black up to a point, then white to the end of a band
};

Rasters ReadRasters(const Bytes& sent) {
    Rasters read;
    read.blackFirst = true;
    bool whiteSeen = false;
    size_t at = 0;
    while (at + 8 <= sent.size()) {
        if (!(sent[at] == 0x1D && sent[at + 1] == 0x76 && sent[at + 2] == 0x30 &&
              sent[at + 3] == 0 && sent[at + 4] == kRowBytes && sent[at + 5] == 0))
            return read;
        if (whiteSeen) read.blackFirst = false; // a band after the one that turned white
        const size_t rows = size_t(sent[at + 6] | sent[at + 7] << 8);
        ++read.bands;
        at += 8;
        if (at + rows * kRowBytes > sent.size()) return read;
        for (const size_t end = at + rows * kRowBytes; at < end; ++at) {
            if (sent[at] == 0xFF && !whiteSeen) {
                ++read.blackBytes;
            } else if (sent[at] == 0x00) {
                whiteSeen = true;
            } else {
                read.blackFirst = false;
            }
        }
    }
    read.whole = at == sent.size();
    return read;
}

TEST(OrvelPrintInterruption, StoppedPictureLeavesTheNextJobItsPrinter) {
    TempDir dir;
    const std::string picture = dir.file("black.png");
    WritePng(picture, kWidth, kRows, PNG_COLOR_TYPE_RGB, 8, Bytes(size_t(kWidth) * kRows * 3, 0));
    struct Row {
        const char* name;
        size_t bytesBeforeSignal; // the stand-in takes this many, then the signal is sent
        int signal;
    } rows[] = {
        // 1: at once, in the first piece of the first band.
        {"first piece", 1, SIGINT},
        // 2: 8 KB into the first band, as it was reported.
        {"8 KB", 8 * 1024, SIGINT},
        // 3-4: inside a later band, and by SIGTERM, as a service manager stops a job.
        {"third band", 2 * kBandBytes + 5000, SIGINT},
        {"SIGTERM", kBandBytes + 10000, SIGTERM},
    };
    for (const Row& row : rows) {
        TempDir folder;
        FifoPrinter printer(folder.file("printer"));
        ASSERT_TRUE(printer.ready()) << row.name;
        int step = 0; // 1: signalled; 2: the notice seen, the printer takes everything
        ToolOptions options;
        options.watch = [&](pid_t child, const ToolRun& soFar) {
            if (step == 0 && printer.TakeUpTo(row.bytesBeforeSignal) &&
                kill(child, row.signal) == 0)
                step = 1;
            if (step == 1 && soFar.err.find(kNotice) != std::string::npos) step = 2;
            if (step == 2) printer.TakeAll();
        };
        const ToolRun stopped = RunTool({"picture", "--printer", printer.path(), picture}, options);
        ASSERT_TRUE(stopped.finished) << row.name << ", step " << step << ": " << stopped.err;
        printer.TakeAll(); // the writer has gone: all it wrote is in the pipe
        EXPECT_EQ(step, 2) << row.name;
        EXPECT_EQ(stopped.signal, row.signal) << row.name << ": exit " << stopped.status;
        EXPECT_EQ(stopped.err, std::string("orvel-print: picture: ") + kNotice) << row.name;
        const Bytes pictureBytes = printer.received();
        const Rasters sent = ReadRasters(pictureBytes);
        EXPECT_TRUE(sent.whole) << row.name << ": " << pictureBytes.size() << " bytes";
        EXPECT_TRUE(sent.blackFirst) << row.name;
        // The band in progress ended white, no further band begun: the pipe held at most a
        // page and a piece beyond what had been taken.
        const size_t stopBand = (row.bytesBeforeSignal + 4096 + 512) / kBandBytes;
        EXPECT_LE(sent.bands, stopBand + 1) << row.name;
        EXPECT_GE(sent.blackBytes + sent.bands * 8, row.bytesBeforeSignal) << row.name;

        const ToolRun next =
            RunTool({"text", "--cut", "--printer", printer.path(), "after the picture"});
        ASSERT_TRUE(next.finished) << row.name;
        EXPECT_EQ(next.status, 0) << row.name << ": " << next.err;
        printer.TakeAll();
        VirtualPrinter interpreted;
        interpreted.Feed(printer.received());
        interpreted.Finish();
        ASSERT_FALSE(interpreted.textLines().empty()) << row.name;
        const std::vector<std::string>& lines = interpreted.textLines()[0];
        EXPECT_NE(std::find(lines.begin(), lines.end(), "after the picture"), lines.end())
            << row.name;
        EXPECT_TRUE(interpreted.unknown().empty())
            << row.name << ": " << DescribeUnknown(interpreted.unknown()[0]);
    }
}

} // namespace
