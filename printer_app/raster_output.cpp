/*
 * Prints a raster job line by line as PAPPL delivers it. StartRasterJob creates the state and
 * attaches it to the job, the page and line callbacks fetch it from there, and EndRasterJob takes
 * it back and frees it. Each line is converted to printer dots by PageDots and handed to the
 * ReceiptJob. A page must be started before its lines, because that sizes the buffers they use.
 */
#include "raster_output.h"

#include "job_options.h"
#include "page_dots.h"
#include "receipt_job.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// One raster job's state, kept as the job's data between the callbacks.
struct RasterJob {
    RasterJob(pappl_job_t* job, pappl_device_t* device, const FilterOptions& options)
        : receipt(job, device, options) {}
    ReceiptJob receipt;
    PageDots dots;
    std::vector<unsigned char> line;
    std::vector<unsigned char> dotRow;
};

RasterJob* StateOf(pappl_job_t* job) {
    return static_cast<RasterJob*>(papplJobGetData(job));
}

} // namespace

bool StartRasterJob(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device) {
    auto state = std::make_unique<RasterJob>(job, device, ReceiptOptionsOfJob(job));
    if (!state->receipt.Start()) return false;
    // Ownership passes to the job only once the receipt has started; on the failure path above,
    // the unique_ptr still frees the state.
    papplJobSetData(job, state.release());
    return true;
}

bool StartRasterPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*,
                     unsigned page) {
    RasterJob* state = StateOf(job);
    if (state == nullptr) return false;
    const PageFormat format = FormatOf(options->header);
    papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "Page %u: %ux%u, %u bits a pixel, colour space %u.",
                page + 1, format.width, format.height, format.bitsPerPixel, format.colorSpace);
    // PAPPL counts pages from 0, the message from 1.
    const std::string refusal =
        CheckPageFormat(format, state->receipt.options().dotsPerLine, static_cast<int>(page) + 1);
    if (!refusal.empty()) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", refusal.c_str());
        return false;
    }
    if (!state->dots.Begin(format, state->receipt.options().ditherMethod)) return false;
    // WriteRasterLine copies exactly line.size() bytes from PAPPL's buffer, so this must be the
    // page's true line length.
    state->line.resize(format.bytesPerLine);
    state->dotRow.resize(static_cast<size_t>(state->dots.bytesPerRow()));
    return state->receipt.BeginPage(state->dots.bytesPerRow());
}

bool WriteRasterLine(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned,
                     const unsigned char* line) {
    RasterJob* state = StateOf(job);
    if (state == nullptr || papplJobIsCanceled(job)) return false;
    // PageDots converts in place.
    state->line.assign(line, line + state->line.size());
    state->dots.Convert(state->line.data(), state->dotRow.data());
    return state->receipt.AddRow(state->dotRow.data());
}

bool EndRasterPage(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned) {
    RasterJob* state = StateOf(job);
    return state != nullptr && state->receipt.EndPage();
}

bool EndRasterJob(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
    // Owning the state again frees it on every path, cancelled jobs included; clearing the job's
    // data then leaves no dangling pointer.
    std::unique_ptr<RasterJob> state(StateOf(job));
    papplJobSetData(job, nullptr);
    // A cancelled job skips Finish and is reported as failed.
    return state != nullptr && !papplJobIsCanceled(job) && state->receipt.Finish();
}
