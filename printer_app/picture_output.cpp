/*
 * Prints a picture as a one-page receipt. OneBitDllPictureRows decodes the file and calls TakeRow
 * with each finished row, which goes on to the ReceiptJob. The page and the receipt are ended only
 * when the library reports success and no row failed.
 */
#include "picture_output.h"

#include "job_options.h"
#include "receipt_job.h"

#include "monobmp.h"

namespace {

struct PictureJob {
    ReceiptJob receipt;
    bool started = false;
    bool failed = false;
};

// Starts the receipt at the first row, so a file refused from its header sends nothing.
int TakeRow(void* context, const unsigned char* dots, int, int width, int) {
    PictureJob& picture = *static_cast<PictureJob*>(context);
    // Checked at every row, so a cancelled job stops in mid-picture; returning 0 ends the row
    // stream.
    if (papplJobIsCanceled(picture.receipt.job())) return 0;
    if (!picture.started) {
        picture.started = true;
        // Dots are packed eight to a byte and rounded up: 576 dots take 72 bytes, 100 take 13.
        if (!picture.receipt.Start() || !picture.receipt.BeginPage((width + 7) / 8)) {
            picture.failed = true;
            return 0;
        }
    }
    if (!picture.receipt.AddRow(dots)) {
        picture.failed = true;
        return 0;
    }
    return 1;
}

} // namespace

bool PrintPictureDocument(pappl_job_t* job, pappl_device_t* device, void*) {
    const FilterOptions options = ReceiptOptionsOfJob(job);
    PictureJob picture{ReceiptJob(job, device, options)};
    papplJobSetImpressions(job, 1);
    const int result =
        OneBitDllPictureRows(papplJobGetFilename(job), options.ditherMethod,
                             static_cast<unsigned>(options.dotsPerLine), TakeRow, &picture);
    if (result != OneBitDllPictureDone) {
        char text[128];
        OneBitDllPictureMessage(result, text, sizeof text);
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Picture not printed: %s", text);
        return false;
    }
    if (picture.failed || !picture.receipt.EndPage() || !picture.receipt.Finish()) return false;
    papplJobSetImpressionsCompleted(job, 1);
    return true;
}
