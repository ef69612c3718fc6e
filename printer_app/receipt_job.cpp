/*
 * Drives one receipt stream through a job: Start, then BeginPage, AddRow and EndPage for each
 * page, then Finish. A step returns false as soon as a stream call fails. BeginPage must come
 * before the page's rows, since it sets the width by which IsBlank reads them.
 */
#include "receipt_job.h"

#include "printer_status.h"

namespace {

bool PulseDrawers(ReceiptStream& stream, const FilterOptions& options, DrawerWhen when) {
    for (int drawer = 0; drawer < 2; ++drawer)
        if (options.drawers[drawer].when == when &&
            !stream.DrawerPulse(drawer, options.drawers[drawer].pulseMs))
            return false;
    return true;
}

} // namespace

bool ReceiptJob::Start() {
    if (!WaitForPaper(job_, device_)) return false;
    return stream_.Initialise() && PulseDrawers(stream_, options_, DrawerWhen::kBeforeJob);
}

bool ReceiptJob::BeginPage(int bytesPerRow) {
    if (cutDue_ && !stream_.Cut()) return false;
    cutDue_ = false;
    bytesPerRow_ = bytesPerRow;
    printedOnPage_ = false;
    stream_.BeginPage(bytesPerRow);
    return true;
}

bool ReceiptJob::IsBlank(const unsigned char* dots) const {
    for (int i = 0; i < bytesPerRow_; ++i)
        if (dots[i] != 0) return false;
    return true;
}

bool ReceiptJob::AddRow(const unsigned char* dots) {
    // Later blank rows do reach the stream, whose EndPage is told whether to skip the tail.
    if (!printedOnPage_ && options_.skipBlankTail && IsBlank(dots)) return true;
    printedOnPage_ = true;
    return stream_.AddRow(dots);
}

bool ReceiptJob::EndPage() {
    if (!stream_.EndPage(options_.skipBlankTail) || !stream_.Feed(options_.feedAfterPageDots))
        return false;
    cutDue_ = options_.cut == CutWhen::kEachPage;
    return true;
}

bool ReceiptJob::Finish() {
    if (!stream_.Feed(options_.feedAfterJobDots)) return false;
    // With a cut for each page, cutDue_ stands for the last page's cut; with one at the end of the
    // job, the mode alone asks for it.
    if ((cutDue_ || options_.cut == CutWhen::kEndOfJob) && !stream_.Cut()) return false;
    cutDue_ = false;
    if (!PulseDrawers(stream_, options_, DrawerWhen::kAfterJob)) return false;
    papplDeviceFlush(device_);
    return true;
}
