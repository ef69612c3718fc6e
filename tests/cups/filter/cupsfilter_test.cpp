// The filter as CUPS runs it, through cupsfilter with our PPDs: a PDF with text and a QR code, a
// PNG photo and a plain text file become commands that the virtual printer renders, as wide as
// the PPD's line, with the QR code readable, blank lines fed, and the cut and drawer options
// where chosen. cupsfilter finds filters in a private ServerBin: the system's filters and ours,
// linked into a temporary folder.
#include "image_fixtures.h"
#include "printed_dots.h"
#include "program_run.h"
#include "qrencode/qr_encode.h"
#include "raster_fixtures.h"
#include "symbol_decoder.h"
#include "test_files.h"
#include "virtual_printer.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string kCupsFilter = "/usr/sbin/cupsfilter";
const std::string kSystemFilters = "/usr/lib/cups/filter";
const std::string kPpdDir = ORVEL_PPD_DIR;
constexpr int kLimitMs = 30000;
const char kQrText[] = "https://orvel.example/receipt/20";

struct Model {
    const char* ppd;
    int dots;
    double points; // the page width
};
const Model k80mm = {"orvel-80.ppd", 576, 204.3};
const Model k58mm = {"orvel-58.ppd", 384, 136.2};

// A ServerBin of links: every system filter, and rastertoorvel from the build.
class PrivateServerBin {
  public:
    PrivateServerBin() {
        const std::string filters = dir_.file("serverbin/filter");
        mkdir(dir_.file("serverbin").c_str(), 0755);
        mkdir(filters.c_str(), 0755);
        if (DIR* system = opendir(kSystemFilters.c_str())) {
            while (dirent* entry = readdir(system))
                if (entry->d_name[0] != '.')
                    symlink((kSystemFilters + "/" + entry->d_name).c_str(),
                            (filters + "/" + entry->d_name).c_str());
            closedir(system);
        }
        symlink(ORVEL_FILTER_PROGRAM, (filters + "/rastertoorvel").c_str());
        WriteFileText(conf(), "ServerBin " + dir_.file("serverbin") + "\n");
    }
    std::string conf() const { return dir_.file("cups-files.conf"); }
    const TempDir& dir() const { return dir_; }

  private:
    TempDir dir_;
};

// -e: the PPD's own filter chain, ending in rastertoorvel (printer/... is its output).
ProgramRun CupsFilter(const PrivateServerBin& serverBin, const Model& model,
                      const std::string& input, const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {
        kCupsFilter, "-e",           "-c", serverBin.conf(), "-p", kPpdDir + "/" + model.ppd,
        "-m",        "printer/orvel"};
    for (const std::string& option : options) {
        arguments.push_back("-o");
        arguments.push_back(option);
    }
    arguments.push_back(input);
    return RunProgram(arguments, {}, "", kLimitMs);
}

// A one-page PDF of the PPDs' default size (the A4 length) as an application prints a receipt:
// at the top a rule across the whole line, a total in large type, a gap, and a QR code of 4 pt
// modules from the SDK's encoder; the rest blank. Ghostscript makes the PDF.
std::string MakeReceiptPdf(const TempDir& dir, const Model& model) {
    auto qr = std::make_unique<CQR_Encode>();
    if (!qr->EncodeData(1, 0, 1, -1, kQrText)) return "";
    const int size = qr->m_iSymbolSize;
    const double height = 841.89, module = 4, top = height - 20, qrTop = top - 90;
    std::string ps = "%!PS\n<< /PageSize [" + std::to_string(model.points) + " " +
                     std::to_string(height) + "] >> setpagedevice\n";
    ps +=
        "0 setgray 0 " + std::to_string(top) + " " + std::to_string(model.points) + " 4 rectfill\n";
    ps += "/Courier-Bold findfont 18 scalefont setfont 8 " + std::to_string(top - 30) +
          " moveto (TOTAL 20.00) show\n";
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (qr->m_byMatrix[x][y] & 1)
                ps += std::to_string(16 + x * module) + " " +
                      std::to_string(qrTop - (y + 1) * module) + " 4 4 rectfill\n";
    ps += "showpage\n";
    const std::string psPath = dir.file("receipt.ps"), pdf = dir.file("receipt.pdf");
    WriteFileText(psPath, ps);
    const ProgramRun gs = RunProgram({"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                                      "-sDEVICE=pdfwrite", "-sOutputFile=" + pdf, psPath},
                                     {}, "", kLimitMs);
    return gs.exitCode == 0 ? pdf : "";
}

struct Rendered {
    std::vector<PrinterCommand> commands;
    std::vector<DotSurface> receipts;
    std::vector<PrinterEvent> events;
};

Rendered Render(const Bytes& output) {
    Rendered rendered;
    std::string error;
    EXPECT_TRUE(ReadCommands(output, &rendered.commands, &error)) << error;
    VirtualPrinter printer;
    printer.Feed(output);
    printer.Finish();
    rendered.receipts = printer.receipts();
    rendered.events = printer.events();
    return rendered;
}

LumImage Picture(const DotSurface& receipt) {
    LumImage image;
    image.width = receipt.width();
    image.height = receipt.height();
    image.pixels = std::vector<uint8_t>(receipt.dots().size());
    for (size_t i = 0; i < receipt.dots().size(); ++i)
        image.pixels[i] = receipt.dots()[i] ? 0 : 255;
    return image;
}

// Every raster as wide as the model's line, and the dots across exactly that width.
void ExpectModelWidth(const Rendered& rendered, const Model& model, const std::string& what) {
    int rasters = 0;
    for (const PrinterCommand& command : rendered.commands)
        if (command.text[0] == 'v') {
            ++rasters;
            EXPECT_EQ(command.text.substr(0, command.text.find('x')),
                      "v" + std::to_string(model.dots / 8))
                << what << " at offset " << command.offset;
        }
    EXPECT_GT(rasters, 0) << what;
    ASSERT_FALSE(rendered.receipts.empty()) << what;
    EXPECT_EQ(rendered.receipts[0].UsedWidth(), model.dots) << what;
}

bool HasFeed(const Rendered& rendered) {
    for (size_t i = 1; i + 1 < rendered.commands.size(); ++i)
        if (rendered.commands[i].text[0] == 'J' && rendered.commands[i - 1].text[0] == 'v' &&
            rendered.commands[i + 1].text[0] == 'v')
            return true;
    return false;
}

std::string Texts(const Rendered& rendered) {
    std::string texts;
    for (const PrinterCommand& command : rendered.commands)
        if (command.text[0] != 'v' && command.text[0] != 'J') texts += command.text + " ";
    return texts;
}

class CupsFilterTest : public ::testing::Test {
  protected:
    PrivateServerBin serverBin_;
};

// Gray rasters (dithered by the filter) on both widths, and 1-bit ones (the rasteriser's).
TEST_F(CupsFilterTest, PdfWithTextAndQrCodeOnBothWidths) {
    const struct {
        Model model;
        const char* colorModel;
    } cases[] = {
        {k80mm, "ColorModel=Gray"}, {k58mm, "ColorModel=Gray"}, {k80mm, "ColorModel=Black"}};
    for (const auto& [model, colorModel] : cases) {
        const std::string pdf = MakeReceiptPdf(serverBin_.dir(), model);
        ASSERT_FALSE(pdf.empty());
        const ProgramRun run = CupsFilter(serverBin_, model, pdf, {colorModel});
        ASSERT_EQ(run.exitCode, 0) << model.ppd << ": " << run.Describe();
        const Rendered rendered = Render(run.output);
        ExpectModelWidth(rendered, model, model.ppd);
        EXPECT_TRUE(HasFeed(rendered)) << model.ppd << ": the gap above the QR code";
        const auto decoded = DecodeSymbol(Picture(rendered.receipts.at(0)), SymbolKind::kQrCode);
        ASSERT_TRUE(decoded.has_value()) << model.ppd << " " << colorModel;
        EXPECT_EQ(*decoded, TextBytes(kQrText)) << model.ppd << " " << colorModel;
        // The content is about 640 rows of the page's 2374; the blank end is not fed.
        EXPECT_LT(rendered.receipts[0].height(), 1000) << model.ppd << " " << colorModel;
    }
}

// A PDF receipt shorter than the queue's paper (300 pt on the A4-length default) comes centred
// on the page: the blank lead is dropped as the tail is, so the receipt starts at its first
// printed row, unless the job keeps it.
TEST_F(CupsFilterTest, ShortPdfKeepsNoBlankLeadUnlessAsked) {
    const std::string ps = "%!PS\n<< /PageSize [" + std::to_string(k80mm.points) +
                           " 300] >> setpagedevice\n0 setgray 0 280 " +
                           std::to_string(k80mm.points) + " 20 rectfill\nshowpage\n";
    const std::string psPath = serverBin_.dir().file("short.ps");
    const std::string pdf = serverBin_.dir().file("short.pdf");
    WriteFileText(psPath, ps);
    ASSERT_EQ(RunProgram({"/usr/bin/gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                          "-sDEVICE=pdfwrite", "-sOutputFile=" + pdf, psPath},
                         {}, "", kLimitMs)
                  .exitCode,
              0);
    struct Case {
        std::vector<std::string> options;
        bool leadKept;
    } cases[] = {
        {{}, false}, {{"OrvelKeepBlankLead=True"}, true}, {{"OrvelSkipBlankTail=False"}, false}};
    for (const Case& c : cases) {
        const std::string what = c.options.empty() ? "defaults" : c.options[0];
        const ProgramRun run = CupsFilter(serverBin_, k80mm, pdf, c.options);
        ASSERT_EQ(run.exitCode, 0) << what << ": " << run.Describe();
        const Rendered rendered = Render(run.output);
        ASSERT_EQ(rendered.receipts.size(), 1u) << what;
        // The bar is 20 pt (56 dots); the page's lead on the 297 mm paper about 96 mm.
        const DotBox bar = PrintedBox(rendered.receipts[0]);
        EXPECT_NEAR(bar.bottom - bar.top, 56, 3) << what << " " << bar;
        if (c.leadKept)
            EXPECT_GT(bar.top, 600) << what << " " << bar;
        else
            EXPECT_LT(bar.top, 3) << what << " " << bar;
    }
}

// The options as a user picks them in a print dialogue reach the commands.
TEST_F(CupsFilterTest, CutAndDrawerWhereChosen) {
    const std::string pdf = MakeReceiptPdf(serverBin_.dir(), k80mm);
    ASSERT_FALSE(pdf.empty());
    struct Case {
        std::vector<std::string> options;
        const char* expected; // the commands other than rasters and feeds
    } cases[] = {
        {{}, "@ V "},
        {{"OrvelCut=None"}, "@ "},
        {{"OrvelDrawer1=BeforeJob", "OrvelPulse1=200"}, "@ p0:100 V "},
        {{"OrvelCut=Job", "OrvelDrawer2=AfterJob", "OrvelPulse2=50"}, "@ V p1:25 "},
    };
    for (const Case& c : cases) {
        const ProgramRun run = CupsFilter(serverBin_, k80mm, pdf, c.options);
        ASSERT_EQ(run.exitCode, 0) << run.Describe();
        EXPECT_EQ(Texts(Render(run.output)), c.expected) << c.options.size();
    }
    // The drawer pulse of the virtual printer: before anything is printed.
    const ProgramRun before = CupsFilter(serverBin_, k80mm, pdf, {"OrvelDrawer1=BeforeJob"});
    const Rendered rendered = Render(before.output);
    ASSERT_EQ(rendered.events.size(), 1u);
    EXPECT_EQ(DescribeEvent(rendered.events[0]),
              "drawer 1 pulse 100 ms, off 100 ms at receipt 1, row 0");
}

// A photo's grays are dithered by default: along the rows of the mid-gray middle of a gradient
// dots and paper alternate; the threshold changes at most once a row there.
TEST_F(CupsFilterTest, PngPhotoIsDithered) {
    const int width = 160, height = 240; // portrait, so it is not turned
    Bytes rows;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto gray = static_cast<uint8_t>(x * 255 / (width - 1)); // black to white
            rows.insert(rows.end(), {gray, gray, gray});
        }
    const std::string png = serverBin_.dir().file("photo.png");
    WritePng(png, width, height, 2, 8, rows);
    for (const char* dither : {"OrvelDither=FloydSteinberg", "OrvelDither=Threshold"}) {
        const ProgramRun run = CupsFilter(serverBin_, k80mm, png, {dither, "fit-to-page"});
        ASSERT_EQ(run.exitCode, 0) << run.Describe();
        const Rendered rendered = Render(run.output);
        for (const PrinterCommand& command : rendered.commands) {
            if (command.text[0] == 'v') {
                EXPECT_EQ(command.text.substr(0, 4), "v72x") << dither;
            }
        }
        ASSERT_FALSE(rendered.receipts.empty());
        const DotSurface& receipt = rendered.receipts[0];
        // The picture fills the line, black at its left edge; 64 rows of its middle columns.
        int top = 0;
        while (top < receipt.height() && !receipt.Dot(0, top))
            ++top;
        const int rows = 64;
        int changes = 0;
        for (int y = top + 100; y < top + 100 + rows; ++y)
            for (int x = 256; x < 320; ++x)
                changes += receipt.Dot(x, y) != receipt.Dot(x + 1, y);
        if (std::string(dither) == "OrvelDither=FloydSteinberg")
            EXPECT_GT(changes, rows * 64 / 4) << dither;
        else
            EXPECT_LE(changes, rows) << dither;
    }
}

// A text file: its lines are printed, the empty lines between them fed, the rest of the page not.
TEST_F(CupsFilterTest, PlainTextOnBothWidths) {
    const std::string text = serverBin_.dir().file("receipt.txt");
    WriteFileText(text, "ORVEL STORE\n\n\n\n\nTOTAL 9.99\n");
    for (const Model& model : {k80mm, k58mm}) {
        const ProgramRun run = CupsFilter(serverBin_, model, text, {});
        ASSERT_EQ(run.exitCode, 0) << model.ppd << ": " << run.Describe();
        const Rendered rendered = Render(run.output);
        EXPECT_TRUE(HasFeed(rendered)) << model.ppd;
        ASSERT_FALSE(rendered.receipts.empty());
        EXPECT_GT(rendered.receipts[0].UsedWidth(), 0);
        EXPECT_LE(rendered.receipts[0].UsedWidth(), model.dots);
        for (const PrinterCommand& command : rendered.commands) {
            if (command.text[0] == 'v') {
                EXPECT_EQ(command.text.substr(0, command.text.find('x')),
                          "v" + std::to_string(model.dots / 8));
            }
        }
        EXPECT_EQ(Texts(rendered), "@ V ") << model.ppd;
        EXPECT_LT(rendered.receipts[0].height(), 400) << model.ppd << ": not the A4 length";
    }
}

} // namespace
