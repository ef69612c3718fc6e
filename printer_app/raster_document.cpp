/*
 * Feeds a whole raster file to ConvertRasterJob with the PAPPL device as its sink, then reports
 * pages and errors to the job. The wait for paper comes before the file is opened, so a job
 * cancelled meanwhile has nothing to clean up.
 */
#include "raster_document.h"

#include "device_sink.h"
#include "job_options.h"
#include "printer_status.h"
#include "raster_job.h"

#include <fcntl.h>
#include <unistd.h>

bool PrintRasterDocument(pappl_job_t* job, pappl_device_t* device, void*) {
    const FilterOptions options = ReceiptOptionsOfJob(job);
    if (!WaitForPaper(job, device)) return false;
    const int fd = open(papplJobGetFilename(job), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    DeviceSink sink(device);
    const JobOutcome outcome = ConvertRasterJob(fd, options, sink, nullptr, nullptr);
    close(fd);
    papplDeviceFlush(device);
    // The page count is recorded before the result is checked, so a failed job reports its pages
    // too.
    papplJobSetImpressions(job, outcome.pages);
    papplJobSetImpressionsCompleted(job, outcome.pages);
    if (outcome.result != JobOutcome::kPrinted) {
        papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", outcome.error.c_str());
        return false;
    }
    return true;
}
