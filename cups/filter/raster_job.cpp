/*
 * Converts a raster stream page by page into printer commands. Job asks libcups for headers and
 * rows; libcups calls back into CheckedInput, which fills its buffer from a RasterSource and hands
 * on what RasterFraming has released. Rows then pass through PageDots into ReceiptStream, which
 * writes to the sink. A failed libcups call does not say why, so Job also looks at the framing's
 * state and the cancel flag to choose the outcome.
 */
#include "raster_job.h"

#include "filter_messages.h"
#include "page_dots.h"
#include "raster_framing.h"
#include "receipt_stream.h"

#include <cups/raster.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

namespace m = filter_messages;

// The raw stream: a descriptor or bytes in memory.
class RasterSource {
  public:
    virtual ~RasterSource() = default;
    // Follows read(2): the number of bytes, 0 at the end, negative on failure.
    virtual ssize_t Read(unsigned char* buffer, size_t length) = 0;
};

class DescriptorSource : public RasterSource {
  public:
    DescriptorSource(int fd, const volatile sig_atomic_t* cancel) : fd_(fd), cancel_(cancel) {}
    ssize_t Read(unsigned char* buffer, size_t length) override {
        for (;;) {
            const ssize_t count = read(fd_, buffer, length);
            // A signal that did not cancel the job just repeats the read. Once *cancel is set, the
            // -1 goes up through libcups and Job reports a cancellation.
            if (count >= 0 || errno != EINTR || (cancel_ != nullptr && *cancel_)) return count;
        }
    }

  private:
    int fd_;
    const volatile sig_atomic_t* cancel_;
};

class MemorySource : public RasterSource {
  public:
    MemorySource(const unsigned char* bytes, size_t count) : bytes_(bytes), left_(count) {}
    ssize_t Read(unsigned char* buffer, size_t length) override {
        const size_t count = std::min(length, left_);
        // An empty input may come with a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (count > 0) memcpy(buffer, bytes_, count);
        bytes_ += count;
        left_ -= count;
        return static_cast<ssize_t>(count);
    }

  private:
    const unsigned char* bytes_;
    size_t left_;
};

// What libcups reads: the source's bytes as far as the framing has followed them. Holds one
// read of the source and at most one incomplete header.
class CheckedInput {
  public:
    CheckedInput(RasterSource& source, int dotsPerLine) : source_(source), framing_(dotsPerLine) {
        // Room for a full read behind a kept piece, which is shorter than a sync word or a header,
        // so the read at end_ cannot overrun.
        buffer_.resize(kReadSize + kRasterSyncSize + kRasterHeaderSize);
    }

    static ssize_t Callback(void* context, unsigned char* buffer, size_t length) {
        return static_cast<CheckedInput*>(context)->Read(buffer, length);
    }

    const RasterFraming& framing() const { return framing_; }
    // Everything the source held has gone to libcups, and it ended where a stream may end.
    bool endedCleanly() const { return sourceEnded_ && start_ == end_ && framing_.atPageEnd(); }

  private:
    static constexpr size_t kReadSize = 16384;

    ssize_t Read(unsigned char* out, size_t length) {
        // Loops because one read may release nothing: the first 1000 bytes of a header stay held
        // until the next read completes its 1796.
        while (start_ == released_) {
            // After a refusal libcups just sees the end of the data; the held bytes keep start_
            // below end_, so endedCleanly stays false.
            if (sourceEnded_ || !framing_.refusal().empty()) return 0;
            // Only an incomplete sync word or header is left: move it to the front.
            memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
            end_ -= start_;
            released_ = start_ = 0;
            const ssize_t count = source_.Read(buffer_.data() + end_, kReadSize);
            if (count < 0) return -1;
            if (count == 0) sourceEnded_ = true;
            end_ += static_cast<size_t>(count);
            released_ = framing_.Advance(buffer_.data(), released_, end_);
        }
        const size_t count = std::min(length, released_ - start_);
        memcpy(out, buffer_.data() + start_, count);
        start_ += count;
        return static_cast<ssize_t>(count);
    }

    RasterSource& source_;
    RasterFraming framing_;
    // start_ <= released_ <= end_ holds between calls.
    std::vector<unsigned char> buffer_;
    size_t start_ = 0;    // the next byte for libcups
    size_t released_ = 0; // bytes up to here may go to libcups
    size_t end_ = 0;      // bytes read from the source
    bool sourceEnded_ = false;
};

class RasterReader {
  public:
    // Opening already reads the sync word through the callback, so raster_ is null when that is
    // refused or missing. The input must outlive the reader.
    explicit RasterReader(CheckedInput& input)
        : raster_(cupsRasterOpenIO(&CheckedInput::Callback, &input, CUPS_RASTER_READ)) {}
    ~RasterReader() {
        if (raster_ != nullptr) cupsRasterClose(raster_);
    }
    RasterReader(const RasterReader&) = delete;
    RasterReader& operator=(const RasterReader&) = delete;
    cups_raster_t* get() const { return raster_; }

  private:
    cups_raster_t* raster_;
};

// Drawers set to another moment are skipped, so with none to pulse the result is true; false means
// a write failed.
bool PulseDrawers(ReceiptStream& stream, const FilterOptions& options, DrawerWhen when) {
    for (int drawer = 0; drawer < 2; ++drawer)
        if (options.drawers[drawer].when == when &&
            !stream.DrawerPulse(drawer, options.drawers[drawer].pulseMs))
            return false;
    return true;
}

class Job {
  public:
    Job(CheckedInput& input, const FilterOptions& options, ByteSink& sink, FILE* progress,
        const volatile sig_atomic_t* cancel)
        : input_(input), options_(options), stream_(sink, options.blankLinesAsFeeds),
          progress_(progress), cancel_(cancel) {}

    JobOutcome Run();

  private:
    bool cancelled() const { return cancel_ != nullptr && *cancel_ != 0; }
    // Neither this nor Failed touches outcome_.pages, so a stopped job still reports the pages it
    // sent whole.
    JobOutcome Cancelled() {
        outcome_.result = JobOutcome::kCancelled;
        return outcome_;
    }
    JobOutcome Failed(std::string error) {
        outcome_.result = JobOutcome::kFailed;
        outcome_.error = std::move(error);
        return outcome_;
    }
    // Reads and sends one page's rows; false with outcome_ set when the job must stop.
    bool SendRows(cups_raster_t* raster, const PageFormat& format, int page);
    bool EndPage(bool last);

    CheckedInput& input_;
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
    if (reader.get() == nullptr || !cupsRasterReadHeader2(reader.get(), &header)) {
        // Checked first because a cancelled read also makes the open or the header fail.
        if (cancelled()) return Cancelled();
        const std::string& refusal = input_.framing().refusal();
        return Failed(refusal.empty() ? m::kNoPage : refusal);
    }
    PageFormat format = FormatOf(header);
    std::string refusal = CheckPageFormat(format, options_.dotsPerLine, 1);
    if (!refusal.empty()) return Failed(refusal);
    if (!stream_.Initialise() || !PulseDrawers(stream_, options_, DrawerWhen::kBeforeJob))
        return Failed(m::kCannotWrite);
    for (int page = 1;; ++page) {
        if (!SendRows(reader.get(), format, page)) return outcome_;
        cups_page_header2_t next;
        // The next header is read before this page is finished, because EndPage must know whether
        // the page is the last. With two pages and a cut at the end of the job, page 1 passes
        // false and is not cut, page 2 passes true and is.
        const bool more = cupsRasterReadHeader2(reader.get(), &next) != 0;
        if (cancelled()) return Cancelled();
        // libcups fails alike at the end of the stream and on a refused or cut-short header; the
        // framing tells them apart.
        const bool corrupt = !more && !input_.endedCleanly();
        // A page followed by bad data is still finished and counted, but not as the last, so the
        // job's own feed and cut are left out.
        if (!EndPage(!more && !corrupt)) return Failed(m::kCannotWrite);
        outcome_.pages = page;
        if (progress_ != nullptr) {
            fprintf(progress_, "PAGE: %d 1\n", page);
            fflush(progress_);
        }
        if (corrupt) {
            const std::string& refusal = input_.framing().refusal();
            return Failed(refusal.empty() ? m::TrailingData(page) : refusal);
        }
        if (!more) break;
        format = FormatOf(next);
        refusal = CheckPageFormat(format, options_.dotsPerLine, page + 1);
        if (!refusal.empty()) return Failed(refusal);
    }
    if (!PulseDrawers(stream_, options_, DrawerWhen::kAfterJob)) return Failed(m::kCannotWrite);
    outcome_.result = JobOutcome::kPrinted;
    return outcome_;
}

bool Job::SendRows(cups_raster_t* raster, const PageFormat& format, int page) {
    if (!dots_.Begin(format, options_.ditherMethod)) {
        Failed(m::NoMemory(page));
        return false;
    }
    rasterRow_.resize(format.bytesPerLine);
    dotRow_.resize(dots_.bytesPerRow());
    stream_.BeginPage(dots_.bytesPerRow(), options_.keepBlankLead);
    // y doubles as the count of rows finished, so a failure on the third row is reported with 2.
    for (unsigned y = 0; y < format.height; ++y) {
        // A read that SIGTERM interrupts fails: the job was cancelled, not cut short.
        const bool read =
            !cancelled() && cupsRasterReadPixels(raster, rasterRow_.data(), format.bytesPerLine) ==
                                format.bytesPerLine;
        if (!read) {
            stream_.AbandonPage();
            if (cancelled())
                Cancelled();
            else
                Failed(m::RasterEnds(page, y, format.height));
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
    // Rows still held go out before the feeds, and the feeds before the cut. With 100 dots after a
    // page and 200 after the job, the last page is followed by 300, then by the cut if one is
    // asked for.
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
    // The source and the job watch the same flag: one gives up an interrupted read, the other
    // stops between rows. The descriptor stays open for the caller to close.
    DescriptorSource source(fd, cancel);
    CheckedInput input(source, options.dotsPerLine);
    return Job(input, options, sink, progress, cancel).Run();
}

JobOutcome ConvertRasterBytes(const unsigned char* bytes, size_t count,
                              const FilterOptions& options, ByteSink& sink) {
    MemorySource source(bytes, count);
    CheckedInput input(source, options.dotsPerLine);
    return Job(input, options, sink, nullptr, nullptr).Run();
}
