// The filter's core on raster streams built in memory: the command sequence of each option,
// bands and blank rows, the pixel formats, and every stream it must refuse.
#include "raster_fixtures.h"
#include "raster_job.h"
#include "receipt_stream.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

class MemorySink : public ByteSink {
  public:
    bool Write(const unsigned char* bytes, size_t count) override {
        data.insert(data.end(), bytes, bytes + count);
        return true;
    }
    Bytes data;
};

struct Converted {
    JobOutcome outcome;
    Bytes output;
};

Converted Convert(const Bytes& stream, const FilterOptions& options = {}) {
    MemorySink sink;
    Converted converted;
    converted.outcome = ConvertRasterBytes(stream.data(), stream.size(), options, sink);
    converted.output = sink.data;
    return converted;
}

// Rows 0 and 3 black, the rest blank.
const std::vector<std::string> kTwoLines = {"##", "..", "..", "##", "..", ".."};
// Rows 3 and 5 black: a blank lead of 3 rows and a blank tail of 1.
const std::vector<std::string> kLeadAndTail = {"..", "..", "..", "##", "..", "##", ".."};

FilterOptions With(const std::function<void(FilterOptions&)>& change) {
    FilterOptions options;
    change(options);
    return options;
}

TEST(RasterJob, CommandsFollowTheOptions) {
    const auto page = ArtPage(kTwoLines);
    struct Case {
        const char* name;
        std::vector<RasterPage> pages;
        FilterOptions options;
        const char* expected;
    } cases[] = {
        // Blank rows between printed ones are a feed, the blank tail is dropped, a cut per page.
        {"defaults", {page}, {}, "@ v2x1 J2 v2x1 V"},
        {"blank rows as white rows",
         {page},
         With([](FilterOptions& o) { o.blankLinesAsFeeds = false; }),
         "@ v2x4 V"},
        {"blank tail kept",
         {page},
         With([](FilterOptions& o) { o.skipBlankTail = false; }),
         "@ v2x1 J2 v2x1 J2 V"},
        {"blank tail kept as rows",
         {page},
         With([](FilterOptions& o) {
             o.skipBlankTail = false;
             o.blankLinesAsFeeds = false;
         }),
         "@ v2x6 V"},
        {"no cut",
         {page, page},
         With([](FilterOptions& o) { o.cut = CutWhen::kNever; }),
         "@ v2x1 J2 v2x1 v2x1 J2 v2x1"},
        {"cut after each page", {page, page}, {}, "@ v2x1 J2 v2x1 V v2x1 J2 v2x1 V"},
        {"cut after the job",
         {page, page},
         With([](FilterOptions& o) { o.cut = CutWhen::kEndOfJob; }),
         "@ v2x1 J2 v2x1 v2x1 J2 v2x1 V"},
        // Page feed after each page, the job's feed after the last page's, then the cut.
        {"feeds",
         {page, page},
         With([](FilterOptions& o) {
             o.feedAfterPageDots = 40;
             o.feedAfterJobDots = 300;
         }),
         "@ v2x1 J2 v2x1 J40 V v2x1 J2 v2x1 J40 J255 J45 V"},
        // ESC p m t1 t2 in 2 ms units; before the job after ESC @, after it after the cut.
        {"drawers",
         {page},
         With([](FilterOptions& o) {
             o.drawers[0] = {DrawerWhen::kAfterJob, 100};
             o.drawers[1] = {DrawerWhen::kBeforeJob, 500};
         }),
         "@ p1:250 v2x1 J2 v2x1 V p0:50"},
        {"both drawers before",
         {page},
         With([](FilterOptions& o) {
             o.drawers[0] = {DrawerWhen::kBeforeJob, 50};
             o.drawers[1] = {DrawerWhen::kBeforeJob, 510};
         }),
         "@ p0:25 p1:255 v2x1 J2 v2x1 V"},
        // The blank lead is dropped as the tail is, unless kept.
        {"blank lead dropped", {ArtPage(kLeadAndTail)}, {}, "@ v2x1 J1 v2x1 V"},
        {"blank lead kept",
         {ArtPage(kLeadAndTail)},
         With([](FilterOptions& o) { o.keepBlankLead = true; }),
         "@ J3 v2x1 J1 v2x1 V"},
        {"blank lead and tail kept as rows",
         {ArtPage(kLeadAndTail)},
         With([](FilterOptions& o) {
             o.keepBlankLead = true;
             o.skipBlankTail = false;
             o.blankLinesAsFeeds = false;
         }),
         "@ v2x7 V"},
        {"blank lead dropped, tail kept",
         {ArtPage(kLeadAndTail), ArtPage(kLeadAndTail)},
         With([](FilterOptions& o) { o.skipBlankTail = false; }),
         "@ v2x1 J1 v2x1 J1 V v2x1 J1 v2x1 J1 V"},
        // A page of nothing but blank rows sends nothing of its own but its cut; its rows are
        // its tail, kept only when the tail is.
        {"blank page", {ArtPage({"..", ".."}), page}, {}, "@ V v2x1 J2 v2x1 V"},
        {"blank page, tail kept",
         {ArtPage({"..", ".."})},
         With([](FilterOptions& o) { o.skipBlankTail = false; }),
         "@ J2 V"},
        // Bands hold at most 64 rows.
        {"bands", {BlackPage(16, 2 * kBandRows + 2)}, {}, "@ v2x64 v2x64 v2x2 V"},
        {"bands around a feed",
         {BlackPage(16, 70), page},
         With([](FilterOptions& o) { o.cut = CutWhen::kEndOfJob; }),
         "@ v2x64 v2x6 v2x1 J2 v2x1 V"},
        // Widths: 384 and 576 dots on the 80 mm printer, a width not a multiple of 8.
        {"576 dots", {BlackPage(576, 1)}, {}, "@ v72x1 V"},
        {"384 dots", {BlackPage(384, 1)}, {}, "@ v48x1 V"},
        {"10 dots", {BlackPage(10, 1)}, {}, "@ v2x1 V"},
    };
    for (const Case& c : cases) {
        const Converted converted = Convert(WriteRaster(c.pages), c.options);
        EXPECT_EQ(converted.outcome.result, JobOutcome::kPrinted) << c.name;
        EXPECT_EQ(converted.outcome.pages, static_cast<int>(c.pages.size())) << c.name;
        EXPECT_EQ(CommandSummary(converted.output), c.expected) << c.name;
    }
}

// gstoraster and pdftoraster write compressed streams; PWG raster is big-endian.
TEST(RasterJob, EveryStreamFormatGivesTheSameCommands) {
    const std::vector<RasterPage> pages = {ArtPage(kTwoLines), BlackPage(576, 70)};
    const Bytes expected = Convert(WriteRaster(pages)).output;
    EXPECT_EQ(CommandSummary(expected), "@ v2x1 J2 v2x1 V v72x64 v72x6 V");
    for (cups_mode_t mode : {CUPS_RASTER_WRITE_COMPRESSED, CUPS_RASTER_WRITE_PWG}) {
        const Converted converted = Convert(WriteRaster(pages, mode));
        EXPECT_EQ(converted.outcome.result, JobOutcome::kPrinted) << mode;
        EXPECT_EQ(converted.output, expected) << mode;
    }
}

// Compressed rows as libcups reads them: a line repeated past the page's end, 128 clearing the
// rest of a line, literal and repeated runs. The filter follows them to the next header (the
// white line that leads the second page is dropped as its blank lead).
TEST(RasterJob, CompressedRowsAreFollowedToTheNextHeader) {
    const auto header = [](unsigned height, bool withSync) {
        const Bytes stream = WriteRaster({BlackPage(16, height)}, CUPS_RASTER_WRITE_COMPRESSED);
        return Bytes(stream.begin() + (withSync ? 0 : 4), stream.begin() + 4 + 1796);
    };
    const Bytes stream = Concat({header(2, true),
                                 {0x04, 0x01, 0xAA}, // 5 lines for 2
                                 header(3, false),
                                 {0x00, 0x80},                   // a white line
                                 {0x00, 0xFF, 0x11, 0x22},       // two literal bytes
                                 {0x00, 0x00, 0x33, 0x00, 0x44}, // two single repeats
                                 header(1, false),
                                 {0x00, 0x01, 0xFF}});
    const Converted converted = Convert(stream);
    EXPECT_EQ(converted.outcome.result, JobOutcome::kPrinted) << converted.outcome.error;
    std::vector<PrinterCommand> commands;
    std::string error;
    ASSERT_TRUE(ReadCommands(converted.output, &commands, &error)) << error;
    EXPECT_EQ(CommandSummary(converted.output), "@ v2x2 V v2x2 V v2x1 V");
    EXPECT_EQ(commands.at(1).rows, (Bytes{0xAA, 0xAA, 0xAA, 0xAA}));
    EXPECT_EQ(commands.at(3).rows, (Bytes{0x11, 0x22, 0x33, 0x44}));
}

// Each format's black must come out as printed dots, its white as paper; bits right of the page
// (set in the stream's padding) never print.
TEST(RasterJob, PixelFormatsBecomeDots) {
    const auto left = [](unsigned black, unsigned white) {
        return [=](unsigned x, unsigned) { return x < 4 ? black : white; };
    };
    struct Case {
        const char* name;
        unsigned bits;
        cups_cspace_t space;
        std::function<unsigned(unsigned, unsigned)> value;
    } cases[] = {
        {"1-bit K", 1, CUPS_CSPACE_K, left(1, 0)},   {"1-bit W", 1, CUPS_CSPACE_W, left(0, 1)},
        {"1-bit sW", 1, CUPS_CSPACE_SW, left(0, 1)}, {"8-bit K", 8, CUPS_CSPACE_K, left(255, 0)},
        {"8-bit W", 8, CUPS_CSPACE_W, left(0, 255)}, {"8-bit sW", 8, CUPS_CSPACE_SW, left(0, 255)},
    };
    for (const Case& c : cases) {
        for (int method = 0; method <= 3; ++method) {
            RasterPage page;
            page.width = 10;
            page.bits = c.bits;
            page.space = c.space;
            page.value = c.value;
            const Converted converted = Convert(
                WriteRaster({page}), With([&](FilterOptions& o) { o.ditherMethod = method; }));
            std::vector<PrinterCommand> commands;
            std::string error;
            ASSERT_TRUE(ReadCommands(converted.output, &commands, &error)) << error;
            ASSERT_EQ(commands.size(), 3u) << c.name;
            EXPECT_EQ(commands[1].rows, (Bytes{0xF0, 0x00})) << c.name << ", method " << method;
        }
    }
    // A 1-bit K row whose padding bits are set: 10 dots of 16 bits.
    Bytes stream = WriteRaster({BlackPage(10, 1)});
    stream.back() = 0xFF;
    std::vector<PrinterCommand> commands;
    std::string error;
    ASSERT_TRUE(ReadCommands(Convert(stream).output, &commands, &error)) << error;
    EXPECT_EQ(commands[1].rows, (Bytes{0xFF, 0xC0}));
}

// Mid-gray is dithered to a pattern (not all black or all white); the threshold cuts it at 128.
TEST(RasterJob, GrayIsDitheredUnlessThresholded) {
    RasterPage gray;
    gray.width = 64;
    gray.height = 8;
    gray.bits = 8;
    gray.space = CUPS_CSPACE_W;
    gray.value = [](unsigned, unsigned) { return 100u; };
    for (int method = 0; method <= 3; ++method) {
        std::vector<PrinterCommand> commands;
        std::string error;
        const Converted converted =
            Convert(WriteRaster({gray}), With([&](FilterOptions& o) { o.ditherMethod = method; }));
        ASSERT_TRUE(ReadCommands(converted.output, &commands, &error)) << error;
        ASSERT_EQ(commands.size(), 3u) << method;
        const Bytes& rows = commands[1].rows;
        const bool allBlack =
            std::all_of(rows.begin(), rows.end(), [](uint8_t b) { return b == 0xFF; });
        EXPECT_EQ(allBlack, method == 0) << "method " << method;
    }
}

TEST(RasterJob, CancelledJobStopsBeforeTheNextRow) {
    const Bytes stream = WriteRaster({BlackPage(16, 10)});
    const volatile sig_atomic_t cancel = 1;
    MemorySink sink;
    char path[] = "/tmp/orvel-raster-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    unlink(path);
    ASSERT_EQ(write(fd, stream.data(), stream.size()), static_cast<ssize_t>(stream.size()));
    lseek(fd, 0, SEEK_SET);
    const JobOutcome outcome = ConvertRasterJob(fd, FilterOptions{}, sink, nullptr, &cancel);
    close(fd);
    EXPECT_EQ(outcome.result, JobOutcome::kCancelled);
    EXPECT_EQ(CommandSummary(sink.data), "@");
}

// Refused streams: an error naming the fault, and output of whole commands only: nothing when
// the first page is refused, the pages before a refused one and the whole bands of a page cut
// short, never a feed, cut or drawer pulse after the fault.
TEST(RasterJob, BadStreamsAreRefusedWithWholeCommandsOnly) {
    using Header = cups_page_header2_t;
    const std::vector<RasterPage> one = {BlackPage(16, 130)};
    const std::vector<RasterPage> two = {BlackPage(16, 1), BlackPage(16, 1)};
    const auto patched = [](const std::vector<RasterPage>& pages, size_t page, size_t field,
                            unsigned value) {
        Bytes stream = WriteRaster(pages);
        PatchHeader(stream, HeaderOffset(pages, page), field, value);
        return stream;
    };
    const Bytes whole = WriteRaster(one);
    const Bytes twoPages = WriteRaster(two);
    const Bytes compressed = WriteRaster(two, CUPS_RASTER_WRITE_COMPRESSED);
    Bytes hugeLine = WriteRaster({BlackPage(16, 1)}, CUPS_RASTER_WRITE_COMPRESSED);
    for (const auto& [field, value] :
         {std::pair<size_t, unsigned>{offsetof(Header, cupsWidth), 500000000},
          {offsetof(Header, cupsBitsPerColor), 8},
          {offsetof(Header, cupsBitsPerPixel), 8},
          {offsetof(Header, cupsBytesPerLine), 500000000}})
        PatchHeader(hugeLine, 4, field, value);
    const FilterOptions drawers = With([](FilterOptions& o) {
        o.drawers[0] = {DrawerWhen::kAfterJob, 100};
    });
    RasterPage rgb = BlackPage(16, 1);
    rgb.space = CUPS_CSPACE_RGB;
    RasterPage sixteen = BlackPage(16, 1);
    sixteen.bits = 16;
    RasterPage gray8 = BlackPage(16, 1);
    gray8.bits = 8;
    gray8.space = CUPS_CSPACE_SW;
    struct Case {
        const char* name;
        Bytes stream;
        const char* error;
        const char* output;
    } cases[] = {
        {"empty", {}, "The raster stream holds no page header that can be read", ""},
        {"not raster", TextBytes("%PDF-1.4 hello"), "The input is not a CUPS raster stream", ""},
        {"sync word only", Bytes(whole.begin(), whole.begin() + 4),
         "The raster stream holds no page header that can be read", ""},
        {"header cut short", Bytes(whole.begin(), whole.begin() + 1000),
         "The raster stream holds no page header that can be read", ""},
        {"wider than the printer", WriteRaster({BlackPage(577, 1)}),
         "Page 1 is 577 dots wide; the printer prints 576", ""},
        {"absurd width", patched(one, 0, offsetof(Header, cupsWidth), 0xFFFFFFF0u),
         "Page 1 is 4294967280 dots wide; the printer prints 576", ""},
        {"zero height", patched(one, 0, offsetof(Header, cupsHeight), 0), "Page 1 has no rows", ""},
        {"absurd height", patched(one, 0, offsetof(Header, cupsHeight), 0xFFFFFFFFu),
         "Page 1 is 4294967295 rows long; the longest page is 24000 rows (3 m)", ""},
        {"colour", WriteRaster({rgb}),
         "Page 1 has 1-bit pixels in colour space 1; the printer takes 1-bit or 8-bit gray or "
         "black",
         ""},
        {"16 bits", WriteRaster({sixteen}),
         "Page 1 has 16-bit pixels in colour space 3; the printer takes 1-bit or 8-bit gray or "
         "black",
         ""},
        // Gray and black are one colour: no other count, and a pixel that colour's bits.
        {"three colours of black", patched(one, 0, offsetof(Header, cupsNumColors), 3),
         "Page 1 has 3 colours in colour space 3; gray or black has 1", ""},
        {"absurd colour count", patched(one, 0, offsetof(Header, cupsNumColors), 0xFFFFFFFFu),
         "Page 1 has 4294967295 colours in colour space 3; gray or black has 1", ""},
        {"second page of three colours", patched(two, 1, offsetof(Header, cupsNumColors), 3),
         "Page 2 has 3 colours in colour space 3; gray or black has 1", "@ v2x1 V"},
        {"8-bit colour in 1-bit pixels", patched(one, 0, offsetof(Header, cupsBitsPerColor), 8),
         "Page 1 has 8-bit colour in 1-bit pixels; a gray or black pixel is one colour", ""},
        {"1-bit colour in 8-bit pixels", patched({gray8}, 0, offsetof(Header, cupsBitsPerColor), 1),
         "Page 1 has 1-bit colour in 8-bit pixels; a gray or black pixel is one colour", ""},
        // Rows cut short: the first two bands went out whole, the third is dropped.
        {"rows cut short", Bytes(whole.begin(), whole.end() - 2),
         "Page 1: the raster data ends or is corrupt at row 129 of 130", "@ v2x64 v2x64"},
        {"second page too wide", patched(two, 1, offsetof(Header, cupsWidth), 600),
         "Page 2 is 600 dots wide; the printer prints 576", "@ v2x1 V"},
        {"second page without rows", patched(two, 1, offsetof(Header, cupsHeight), 0),
         "Page 2 has no rows", "@ v2x1 V"},
        {"planar", patched(one, 0, offsetof(Header, cupsColorOrder), CUPS_ORDER_PLANAR),
         "Page 1 has colour order 2; the printer takes chunked pixels (order 0)", ""},
        // A line of 500 MB that libcups would take as a buffer size: refused before it reads.
        {"huge line, compressed", hugeLine, "Page 1 is 500000000 dots wide; the printer prints 576",
         ""},
        {"header cut short after a compressed page",
         Bytes(compressed.begin(), compressed.end() - 10),
         "The raster stream is corrupt after page 1", "@ v2x1 V"},
        {"bytes after a compressed page", Concat({compressed, Bytes(100, 0)}),
         "The raster stream is corrupt after page 2", "@ v2x1 V v2x1 V"},
        // Garbage where a header would be is read as one.
        {"garbage after the last page", Concat({twoPages, Bytes(3000, 0x55)}),
         "Page 3 has 1431655765-bit pixels in colour space 1431655765; the printer takes 1-bit "
         "or 8-bit gray or black",
         "@ v2x1 V v2x1 V"},
        {"header cut short after a page",
         Bytes(twoPages.begin(), twoPages.begin() + HeaderOffset(two, 1) + 1000),
         "The raster stream is corrupt after page 1", "@ v2x1 V"},
    };
    for (const Case& c : cases) {
        const Converted converted = Convert(c.stream, drawers);
        EXPECT_EQ(converted.outcome.result, JobOutcome::kFailed) << c.name;
        EXPECT_EQ(converted.outcome.error, c.error) << c.name;
        EXPECT_EQ(CommandSummary(converted.output), c.output) << c.name;
    }
}

// A colour count of 0 is one not given, as libcups reads it: the colour space says one.
TEST(RasterJob, AColourCountNotGivenIsTheColourSpacesOwn) {
    using Header = cups_page_header2_t;
    const std::vector<RasterPage> pages = {BlackPage(16, 1)};
    Bytes stream = WriteRaster(pages);
    PatchHeader(stream, HeaderOffset(pages, 0), offsetof(Header, cupsNumColors), 0);
    const Converted converted = Convert(stream);
    EXPECT_EQ(converted.outcome.result, JobOutcome::kPrinted) << converted.outcome.error;
    EXPECT_EQ(CommandSummary(converted.output), "@ v2x1 V");
}

// Header fields that count pages or copies are not the filter's business: one page, once.
TEST(RasterJob, AbsurdCountsInTheHeaderAreIgnored) {
    using Header = cups_page_header2_t;
    const std::vector<RasterPage> pages = {BlackPage(16, 1)};
    Bytes stream = WriteRaster(pages);
    PatchHeader(stream, HeaderOffset(pages, 0), offsetof(Header, NumCopies), 0x7FFFFFFF);
    PatchHeader(stream, HeaderOffset(pages, 0), offsetof(Header, cupsInteger) + 0, 0xFFFFFFFF);
    const Converted converted = Convert(stream);
    EXPECT_EQ(converted.outcome.result, JobOutcome::kPrinted);
    EXPECT_EQ(CommandSummary(converted.output), "@ v2x1 V");
}

} // namespace
