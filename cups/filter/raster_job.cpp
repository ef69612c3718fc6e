#include "raster_job.h"

#include "filter_messages.h"
#include "page_dots.h"
#include "receipt_stream.h"

#include <cups/raster.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

namespace m = filter_messages;

// Where libcups reads the stream from. It notes how much it has handed over and whether the
// stream has ended, so that a header libcups cannot read is told apart from the end of the job:
// the stream ended cleanly when nothing came after the last page's rows. (A compressed stream's
// bytes that libcups read ahead together with those rows cannot be seen: a header cut short
// among them looks like the end.)
class RasterInput {
  public:
    virtual ~RasterInput() = default;
    virtual ssize_t Read(unsigned char* buffer, size_t length) = 0;
    bool ended = false;
    size_t delivered = 0;

    static ssize_t Callback(void* context, unsigned char* buffer, size_t length) {
        auto* input = static_cast<RasterInput*>(context);
        const ssize_t count = input->Read(buffer, length);
        if (count == 0) input->ended = true;
        if (count > 0) input->delivered += static_cast<size_t>(count);
        return count;
    }
};

class DescriptorInput : public RasterInput {
  public:
    DescriptorInput(int fd, const volatile sig_atomic_t* cancel) : fd_(fd), cancel_(cancel) {}
    ssize_t Read(unsigned char* buffer, size_t length) override {
        for (;;) {
            const ssize_t count = read(fd_, buffer, length);
            if (count >= 0 || errno != EINTR || (cancel_ != nullptr && *cancel_)) return count;
        }
    }

  private:
    int fd_;
    const volatile sig_atomic_t* cancel_;
};

class MemoryInput : public RasterInput {
  public:
    MemoryInput(const unsigned char* bytes, size_t count) : bytes_(bytes), left_(count) {}
    ssize_t Read(unsigned char* buffer, size_t length) override {
        const size_t count = std::min(length, left_);
        if (count > 0) memcpy(buffer, bytes_, count);
        bytes_ += count;
        left_ -= count;
        return static_cast<ssize_t>(count);
    }

  private:
    const unsigned char* bytes_;
    size_t left_;
};

class RasterReader {
  public:
    explicit RasterReader(RasterInput& input)
        : raster_(cupsRasterOpenIO(&RasterInput::Callback, &input, CUPS_RASTER_READ)) {}
    ~RasterReader() {
        if (raster_ != nullptr) cupsRasterClose(raster_);
    }
    RasterReader(const RasterReader&) = delete;
    RasterReader& operator=(const RasterReader&) = delete;
    cups_raster_t* get() const { return raster_; }

  private:
    cups_raster_t* raster_;
};

bool PulseDrawers(ReceiptStream& stream, const FilterOptions& options, DrawerWhen when) {
    for (int drawer = 0; drawer < 2; ++drawer)
        if (options.drawers[drawer].when == when &&
            !stream.DrawerPulse(drawer, options.drawers[drawer].pulseMs))
            return false;
    return true;
}

class Job {
  public:
    Job(RasterInput& input, const FilterOptions& options, ByteSink& sink, FILE* progress,
        const volatile sig_atomic_t* cancel)
        : input_(input), options_(options), stream_(sink, options.blankLinesAsFeeds),
          progress_(progress), cancel_(cancel) {}

    JobOutcome Run();

  private:
    JobOutcome Failed(std::string error) {
        outcome_.result = JobOutcome::kFailed;
        outcome_.error = std::move(error);
        return outcome_;
    }
    // Reads and sends one page's rows; false with outcome_ set when the job must stop.
    bool SendRows(cups_raster_t* raster, const cups_page_header2_t& header, int page);
    bool EndPage(bool last);

    RasterInput& input_;
    const FilterOptions& options_;
    ReceiptStream stream_;
    FILE* progress_;
    const volatile sig_atomic_t* cancel_;
    JobOutcome outcome_;
    PageDots dots_;
    std::vector<unsigned char> rasterRow_;
    std::vector<unsigned char> dotRow_;
};

JobOutcome Job::Run() {
    RasterReader reader(input_);
    cups_page_header2_t header;
    if (reader.get() == nullptr || !cupsRasterReadHeader2(reader.get(), &header))
        return Failed(m::kNoPage);
    std::string refusal = CheckPageHeader(header, options_.dotsPerLine, 1);
    if (!refusal.empty()) return Failed(refusal);
    if (!stream_.Initialise() || !PulseDrawers(stream_, options_, DrawerWhen::kBeforeJob))
        return Failed(m::kCannotWrite);
    for (int page = 1;; ++page) {
        if (!SendRows(reader.get(), header, page)) return outcome_;
        const size_t deliveredWithRows = input_.delivered;
        cups_page_header2_t next;
        const bool more = cupsRasterReadHeader2(reader.get(), &next) != 0;
        const bool corrupt = !more && (!input_.ended || input_.delivered > deliveredWithRows);
        if (!EndPage(!more && !corrupt)) return Failed(m::kCannotWrite);
        outcome_.pages = page;
        if (progress_ != nullptr) {
            fprintf(progress_, "PAGE: %d 1\n", page);
            fflush(progress_);
        }
        if (corrupt) return Failed(m::TrailingData(page));
        if (!more) break;
        refusal = CheckPageHeader(next, options_.dotsPerLine, page + 1);
        if (!refusal.empty()) return Failed(refusal);
        header = next;
    }
    if (!PulseDrawers(stream_, options_, DrawerWhen::kAfterJob)) return Failed(m::kCannotWrite);
    outcome_.result = JobOutcome::kPrinted;
    return outcome_;
}

bool Job::SendRows(cups_raster_t* raster, const cups_page_header2_t& header, int page) {
    if (!dots_.Begin(header, options_.ditherMethod)) {
        Failed(m::NoMemory(page));
        return false;
    }
    rasterRow_.resize(header.cupsBytesPerLine);
    dotRow_.resize(dots_.bytesPerRow());
    stream_.BeginPage(dots_.bytesPerRow());
    for (unsigned y = 0; y < header.cupsHeight; ++y) {
        if (cancel_ != nullptr && *cancel_) {
            stream_.AbandonPage();
            outcome_.result = JobOutcome::kCancelled;
            return false;
        }
        if (cupsRasterReadPixels(raster, rasterRow_.data(), header.cupsBytesPerLine) !=
            header.cupsBytesPerLine) {
            stream_.AbandonPage();
            Failed(m::RasterEnds(page, y, header.cupsHeight));
            return false;
        }
        dots_.Convert(rasterRow_.data(), dotRow_.data());
        if (!stream_.AddRow(dotRow_.data())) {
            Failed(m::kCannotWrite);
            return false;
        }
    }
    return true;
}

bool Job::EndPage(bool last) {
    if (!stream_.EndPage(options_.skipBlankTail) || !stream_.Feed(options_.feedAfterPageDots))
        return false;
    if (last && !stream_.Feed(options_.feedAfterJobDots)) return false;
    const bool cut =
        options_.cut == CutWhen::kEachPage || (options_.cut == CutWhen::kEndOfJob && last);
    return !cut || stream_.Cut();
}

} // namespace

JobOutcome ConvertRasterJob(int fd, const FilterOptions& options, ByteSink& sink, FILE* progress,
                            const volatile sig_atomic_t* cancel) {
    DescriptorInput input(fd, cancel);
    return Job(input, options, sink, progress, cancel).Run();
}

JobOutcome ConvertRasterBytes(const unsigned char* bytes, size_t count,
                              const FilterOptions& options, ByteSink& sink) {
    MemoryInput input(bytes, count);
    return Job(input, options, sink, nullptr, nullptr).Run();
}
