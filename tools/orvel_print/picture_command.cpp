// orvel-print picture: a JPEG, PNG or BMP picture, converted to 1 bit by libmonobmp (with its
// dithering and fit-to-paper settings), built into GS v 0 rasters by the print data library and
// sent in pieces, so that a slow link shows its progress.
#include "arguments.h"
#include "command_sending.h"
#include "job.h"
#include "monobmp.h"
#include "orvelprintdata1.h"
#include "orvelprintsdk.h"
#include "progress.h"
#include "stop_signals.h"
#include "tool.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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
constexpr size_t kRasterHeader = 8; // 1D 76 30 00 xL xH yL yH

// A scratch folder under $TMPDIR (or /tmp), removed with what is in it.
class ScratchFolder {
  public:
    ScratchFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvel-print-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) != nullptr) path_ = name.data();
    }
    ~ScratchFolder() {
        if (path_.empty()) return;
        for (const std::string& file : files_)
            unlink((path_ + "/" + file).c_str());
        rmdir(path_.c_str());
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    bool made() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // Remembers a file name that may appear in the folder, to remove it.
    std::string File(const std::string& name) {
        files_.push_back(name);
        return path_ + "/" + name;
    }

  private:
    std::string path_;
    std::vector<std::string> files_;
};

// Standard output and error go to a file while the converter runs (libpng and libmonobmp write
// their diagnostics there), so the tool's message stays one line and can quote them.
class CapturedOutput {
  public:
    explicit CapturedOutput(const std::string& path) {
        std::fflush(nullptr);
        file_ = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        saved_[0] = dup(1);
        saved_[1] = dup(2);
        if (file_ >= 0 && saved_[0] >= 0 && saved_[1] >= 0) {
            dup2(file_, 1);
            dup2(file_, 2);
        }
    }
    ~CapturedOutput() { Restore(); }
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    // Puts the outputs back; what was written, its lines joined by "; ".
    std::string Restore() {
        std::fflush(nullptr);
        for (int i = 0; i < 2; ++i)
            if (saved_[i] >= 0) {
                dup2(saved_[i], i + 1);
                close(saved_[i]);
                saved_[i] = -1;
            }
        std::string text;
        if (file_ < 0) return text;
        char buffer[512];
        const ssize_t got = pread(file_, buffer, sizeof buffer, 0);
        close(file_);
        file_ = -1;
        for (ssize_t i = 0; i < got; ++i) {
            const char c = buffer[i];
            if (c == '\n' || c == '\r') {
                if (!text.empty() && text.back() != ' ') text += "; ";
            } else if (c >= 0x20 && c < 0x7F) {
                text += c;
            }
        }
        while (!text.empty() && (text.back() == ' ' || text.back() == ';'))
            text.pop_back();
        return text;
    }

  private:
    int file_ = -1;
    int saved_[2] = {-1, -1};
};

// The picture's rows, top first, each of the picture's own width in bytes rather than the
// BMP's padded rows, so that centring and right alignment place the picture itself.
struct Raster {
    size_t rowBytes = 0;
    size_t rows = 0;
    std::vector<unsigned char> bits;
};

Raster TrimmedRows(const unsigned char* command, size_t widthDots) {
    Raster raster;
    const size_t stride = size_t(command[4] | command[5] << 8);
    raster.rows = size_t(command[6] | command[7] << 8);
    raster.rowBytes = std::min(stride, (widthDots + 7) / 8);
    raster.bits.reserve(raster.rowBytes * raster.rows);
    for (size_t row = 0; row < raster.rows; ++row) {
        const unsigned char* first = command + kRasterHeader + row * stride;
        raster.bits.insert(raster.bits.end(), first, first + raster.rowBytes);
    }
    return raster;
}

// Sends the raster as GS v 0 commands of at most bandRows rows each, pausing after each band
// when asked. Stopped, it ends after the band in progress, whose rows not yet sent go as white
// rows. False at the first band the printer did not take.
bool SendBands(const Raster& raster, size_t bandRows, int pauseMs, Progress* progress) {
    std::vector<unsigned char> band;
    for (size_t top = 0; top < raster.rows && !StopRequested(); top += bandRows) {
        const size_t count = std::min(raster.rows - top, bandRows);
        band = {0x1D,
                0x76,
                0x30,
                0x00,
                static_cast<unsigned char>(raster.rowBytes & 0xFF),
                static_cast<unsigned char>(raster.rowBytes >> 8),
                static_cast<unsigned char>(count & 0xFF),
                static_cast<unsigned char>(count >> 8)};
        const unsigned char* first = raster.bits.data() + top * raster.rowBytes;
        band.insert(band.end(), first, first + count * raster.rowBytes);
        if (!SendCommand(band.data(), band.size(), progress)) return false;
        if (pauseMs > 0) usleep(useconds_t(pauseMs) * 1000);
    }
    return true;
}

// The picture's raster; false with the message shown.
bool BuildRaster(const std::string& path, Raster* built) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        Complain(kName, "cannot read " + Quoted(path) + ": " + std::strerror(errno));
        return false;
    }
    struct stat info;
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    close(fd);
    if (!regular) {
        Complain(kName, Quoted(path) + " is not a regular file");
        return false;
    }
    if (ImageType(path.c_str()) > 2) {
        Complain(kName, Quoted(path) + " is not a JPEG, PNG or BMP picture");
        return false;
    }
    // Conversions of JPEG and PNG pictures write an intermediate file in the working folder:
    // it is the scratch folder while they run, so any working folder will do.
    char* absolute = realpath(path.c_str(), nullptr);
    ScratchFolder scratch;
    const int previous = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (absolute == nullptr || !scratch.made() || previous < 0) {
        Complain(kName, std::string("cannot make a scratch folder: ") + std::strerror(errno));
        std::free(absolute);
        if (previous >= 0) close(previous);
        return false;
    }
    const std::string converted = scratch.File("picture.bmp");
    CapturedOutput said(scratch.File("converter.log"));
    bool ok = chdir(scratch.path().c_str()) == 0 &&
              OneBitDllOneBitImgConvet(absolute, converted.c_str()) == 1;
    const bool returned = fchdir(previous) == 0;
    const std::string diagnostics = said.Restore();
    close(previous);
    std::free(absolute);
    if (!ok || !returned) {
        Complain(kName, "cannot convert " + Quoted(path) +
                            (diagnostics.empty()
                                 ? std::string(": corrupt, cut short, or larger than 64,000,000 "
                                               "pixels")
                                 : ": " + diagnostics));
        return false;
    }
    const int count = Data1PrintDiskbmpfile(converted.c_str());
    const unsigned char* raster = Data1GetPrintDataL();
    ok = count > int(kRasterHeader) && raster != nullptr;
    // The converted picture's width, from its BMP header.
    size_t width = 0;
    if (FILE* file = std::fopen(converted.c_str(), "rb")) {
        unsigned char head[22];
        if (std::fread(head, 1, sizeof head, file) == sizeof head)
            width = size_t(head[18] | head[19] << 8 | head[20] << 16) | size_t(head[21]) << 24;
        std::fclose(file);
    }
    ok = ok && width > 0 &&
         size_t(count) == kRasterHeader + size_t(raster[4] | raster[5] << 8) *
                                              size_t(raster[6] | raster[7] << 8);
    if (ok) *built = TrimmedRows(raster, width);
    Data1Release();
    if (!ok) Complain(kName, "cannot build the raster of " + Quoted(path));
    return ok;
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

    OneBitDllsetDitherMethod(int(dither));
    OneBitDllsetFitWidth(unsigned(fit));
    Raster raster;
    if (!BuildRaster(parsed.operands[0], &raster)) return kExitUsage;
    // The SDK's pace for pictures: 384-row bands, and for the QBX-310 Bluetooth printer, whose
    // buffer is small, 10-row bands 120 ms apart.
    const bool slowPrinter =
        job.printer.kind == PrinterChoice::Kind::kBluetooth && job.printer.name == "QBX-310";
    const size_t bandRows = slowPrinter ? 10 : 384;
    const size_t total =
        raster.bits.size() + (raster.rows + bandRows - 1) / bandRows * kRasterHeader;
    return RunJob(
        job,
        [&] {
            bool ok = alignment == 0 || SetAlignment(int(alignment)) == 0;
            {
                Progress progress(total);
                ok = ok && SendBands(raster, bandRows, slowPrinter ? 120 : 0, &progress);
            }
            if (alignment != 0) ok = SetAlignment(0) == 0 && ok;
            return ok;
        },
        "the picture");
}
