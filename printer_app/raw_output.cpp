/*
 * Copies a job's file to the printer through a fixed buffer once the paper wait succeeds, and
 * sounds the buzzer on request. A read error or short write fails the job. The job path uses the
 * device handed to it, while the identify path opens and closes its own.
 */
#include "raw_output.h"

#include "printer_status.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

bool PrintRawFile(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device) {
    if (!WaitForPaper(job, device)) return false;
    const int fd = open(papplJobGetFilename(job), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        // A signal can interrupt the read before it returns data; the read is then repeated.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) ok = false;
        // End of file and a cancel leave ok unchanged.
        if (count <= 0 || papplJobIsCanceled(job)) break;
        if (papplDeviceWrite(device, buffer, static_cast<size_t>(count)) != count) {
            ok = false;
            break;
        }
    }
    close(fd);
    papplDeviceFlush(device);
    papplJobSetImpressions(job, 1);
    if (ok) papplJobSetImpressionsCompleted(job, 1);
    return ok;
}

void IdentifyPrinter(pappl_printer_t* printer, pappl_identify_actions_t, const char*) {
    pappl_device_t* device = papplPrinterOpenDevice(printer);
    if (device == nullptr) return;
    // ESC B 2 1: two beeps of 100 ms.
    static const unsigned char kBeep[] = {0x1B, 0x42, 2, 1};
    papplDeviceWrite(device, kBeep, sizeof kBeep);
    papplDeviceFlush(device);
    papplPrinterCloseDevice(printer);
}
