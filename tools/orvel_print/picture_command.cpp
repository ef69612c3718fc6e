// orvel-print picture: a JPEG, PNG or BMP picture, streamed by libmonobmp to 1-bit rows top
// first and sent as GS v 0 bands as they fill, in pieces, so that a slow link shows its
// progress and memory stays a band. The printer is opened once the first band is whole: a
// picture refused from its header or its first rows sends nothing.
#include "arguments.h"
#include "command_sending.h"
#include "job.h"
#include "monobmp.h"
#include "orvelprintsdk.h"
#include "progress.h"
#include "stop_signals.h"
#include "tool.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char kName[] = "picture";
const std::vector<std::string> kDitherNames = {"threshold", "floyd-steinberg", "atkinson",
                                               "floyd-steinberg-rows"};
const std::vector<std::string> kAlignments = {"left", "center", "right"};
constexpr long kPaperDots = 576;
constexpr size_t kRasterHeader = 8;        // 1D 76 30 00 xL xH yL yH
constexpr size_t kWidestRasterRow = 65535; // bytes, xL xH

// How the bands go: the SDK's pace for pictures, 384-row bands, and for the QBX-310 Bluetooth
// printer, whose buffer is small, 10-row bands 120 ms apart.
struct Banding {
    size_t rows;
    int pauseMs;
};

Banding BandingFor(const PrinterChoice& printer) {
    const bool slowPrinter =
        printer.kind == PrinterChoice::Kind::kBluetooth && printer.name == "QBX-310";
    return slowPrinter ? Banding{10, 120} : Banding{384, 0};
}

// Takes the picture's rows as libmonobmp hands them over and sends each band once it is full
// (the last may be shorter), opening the job with the first.
class BandSender {
  public:
    BandSender(OpenedJob& job, Banding banding, size_t alignment)
        : job_(job), banding_(banding), alignment_(alignment) {}

    // One row; false ends the picture (the printer failed, or a stop was asked for).
    bool Take(const unsigned char* dots, int row, int width, int height) {
        const size_t rowBytes = (size_t(width) + 7) / 8;
        if (rowBytes > kWidestRasterRow) {
            tooWide_ = true;
            return false;
        }
        if (band_.empty()) band_.reserve(kRasterHeader + rowBytes * banding_.rows);
        if (held_ == 0) band_.assign(kRasterHeader, 0);
        band_.insert(band_.end(), dots, dots + rowBytes);
        ++held_;
        if (held_ < banding_.rows && row + 1 < height) return true;
        if (!job_.opened() && !Start(rowBytes, size_t(height))) return false;
        const unsigned char head[kRasterHeader] = {0x1D,
                                                   0x76,
                                                   0x30,
                                                   0x00,
                                                   static_cast<unsigned char>(rowBytes & 0xFF),
                                                   static_cast<unsigned char>(rowBytes >> 8),
                                                   static_cast<unsigned char>(held_ & 0xFF),
                                                   static_cast<unsigned char>(held_ >> 8)};
        std::copy(head, head + kRasterHeader, band_.begin());
        held_ = 0;
        if (!SendCommand(band_.data(), band_.size(), progress_.get())) {
            printerFailed_ = true;
            return false;
        }
        rowsSent_ = size_t(row) + 1;
        if (banding_.pauseMs > 0) usleep(useconds_t(banding_.pauseMs) * 1000);
        return !StopRequested();
    }

    // Puts the alignment back and clears the progress bar; true when it was put back.
    bool End() {
        progress_.reset();
        return !aligned_ || SetAlignment(0) == 0;
    }

    bool printerFailed() const { return printerFailed_; }
    bool openFailed() const { return openFailed_; }
    bool tooWide() const { return tooWide_; }
    size_t rowsSent() const { return rowsSent_; }

  private:
    // Opens the job and sets the alignment before the first band.
    bool Start(size_t rowBytes, size_t height) {
        if (!job_.Open()) {
            openFailed_ = true;
            return false;
        }
        const size_t bands = (height + banding_.rows - 1) / banding_.rows;
        progress_ = std::make_unique<Progress>(rowBytes * height + bands * kRasterHeader);
        if (alignment_ != 0) {
            aligned_ = true;
            if (SetAlignment(int(alignment_)) != 0) {
                printerFailed_ = true;
                return false;
            }
        }
        return true;
    }

    OpenedJob& job_;
    Banding banding_;
    size_t alignment_;
    std::vector<unsigned char> band_;
    size_t held_ = 0;
    size_t rowsSent_ = 0;
    std::unique_ptr<Progress> progress_;
    bool aligned_ = false;
    bool printerFailed_ = false;
    bool openFailed_ = false;
    bool tooWide_ = false;
};

int TakeRow(void* context, const unsigned char* dots, int row, int width, int height) {
    try {
        return static_cast<BandSender*>(context)->Take(dots, row, width, height) ? 1 : 0;
    } catch (...) { // nothing may unwind through libmonobmp
        return 0;
    }
}

// The picture can be opened as a regular file; false with the message shown.
bool Readable(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        Complain(kName, "cannot read " + Quoted(path) + ": " + std::strerror(errno));
        return false;
    }
    struct stat info;
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    close(fd);
    if (!regular) Complain(kName, Quoted(path) + " is not a regular file");
    return regular;
}

// Why libmonobmp refused the picture, in a message; rowsSent rows of it had gone out.
std::string Refusal(const std::string& path, int cause, size_t rowsSent) {
    if (cause == OneBitDllPictureNotAPicture)
        return Quoted(path) + " is not a JPEG, PNG or BMP picture";
    char why[80];
    OneBitDllPictureMessage(cause, why, sizeof why);
    std::string message = "cannot convert " + Quoted(path) + ": " + why;
    if (rowsSent > 0) message += " after its first " + std::to_string(rowsSent) + " rows";
    return message;
}

int PrintPicture(const Job& job, const std::string& path, int method, unsigned fit,
                 size_t alignment) {
    OpenedJob opened(job, "the picture");
    BandSender sender(opened, BandingFor(job.printer), alignment);
    const int result = OneBitDllPictureRows(path.c_str(), method, fit, TakeRow, &sender);
    const bool realigned = !opened.opened() || sender.End();
    if (sender.openFailed()) return kExitPrinter;
    if (sender.tooWide() || (result < 0 && result != OneBitDllPictureStopped)) {
        // The whole bands sent stay; the link closes with no cut.
        Complain(kName, sender.tooWide() ? "cannot build the raster of " + Quoted(path) +
                                               ": wider than 524280 dots"
                                         : Refusal(path, result, sender.rowsSent()));
        return kExitUsage;
    }
    return opened.Finish(!sender.printerFailed() && realigned);
}

} // namespace

int RunPicture(const std::vector<std::string>& arguments) {
    ParsedArguments parsed;
    const ParseResult result = ParseArguments(
        kName, arguments, {{"--dither", true}, {"--fit", true}, {"--align", true}, kCutOption},
        &parsed);
    if (result != ParseResult::kParsed) return ExitStatusOf(result);
    size_t dither = 0, alignment = 0;
    if (parsed.Has("--dither") && !ParseChoice(parsed.Value("--dither"), kDitherNames, &dither))
        return ChoiceError(kName, "--dither", parsed.Value("--dither"), kDitherNames);
    long fit = kPaperDots;
    if (parsed.Has("--fit") && !ParseNumber(parsed.Value("--fit"), 0, 65535, &fit))
        return NumberError(kName, "--fit", parsed.Value("--fit"), 0, 65535);
    if (parsed.Has("--align") && !ParseChoice(parsed.Value("--align"), kAlignments, &alignment))
        return ChoiceError(kName, "--align", parsed.Value("--align"), kAlignments);
    if (parsed.operands.size() != 1)
        return UsageError(kName,
                          parsed.operands.empty()
                              ? "which picture? (orvel-print picture FILE)"
                              : "one picture at a time, not also " + Quoted(parsed.operands[1]));
    Job job;
    if (!PrepareJob(kName, parsed, &job)) return kExitUsage;
    if (!Readable(parsed.operands[0])) return kExitUsage;
    return PrintPicture(job, parsed.operands[0], int(dither), unsigned(fit), alignment);
}
