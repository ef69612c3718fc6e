/*
 * Reads the device's status and publishes it as state reasons and a paper level, for idle printers
 * and for jobs about to print. Both paths go through RefreshReasons, so the reasons and the level
 * change together.
 */
#include "printer_status.h"

#include <cstdio>
#include <ctime>

void ShowPaperSupply(pappl_printer_t* printer, pappl_preason_t reasons) {
    pappl_supply_t paper = {};
    paper.color = PAPPL_SUPPLY_COLOR_NO_COLOR;
    snprintf(paper.description, sizeof paper.description, "Paper roll");
    paper.is_consumed = true;
    // Empty is tested first, so it wins when the device reports both empty and low.
    paper.level = (reasons & PAPPL_PREASON_MEDIA_EMPTY) != 0 ? 0
                  : (reasons & PAPPL_PREASON_MEDIA_LOW) != 0 ? 10
                                                             : 100;
    paper.type = PAPPL_SUPPLY_TYPE_OTHER;
    papplPrinterSetSupplies(printer, 1, &paper);
}

pappl_preason_t RefreshReasons(pappl_printer_t* printer, pappl_device_t* device) {
    const pappl_preason_t reasons = papplDeviceGetStatus(device) & kStatusReasons;
    // The last argument clears the reasons no longer reported; reasons outside kStatusReasons are
    // left alone.
    papplPrinterSetReasons(printer, reasons, kStatusReasons & ~reasons);
    ShowPaperSupply(printer, reasons);
    return reasons;
}

bool WaitForPaper(pappl_job_t* job, pappl_device_t* device) {
    pappl_printer_t* printer = papplJobGetPrinter(job);
    bool waited = false;
    while ((RefreshReasons(printer, device) & PAPPL_PREASON_MEDIA_EMPTY) != 0) {
        if (papplJobIsCanceled(job)) return false;
        if (!waited) papplJobSetMessage(job, "Waiting for paper.");
        waited = true;
        const timespec pause = {1, 0};
        nanosleep(&pause, nullptr);
    }
    if (waited) papplJobSetMessage(job, "Printing.");
    return true;
}

bool UpdatePrinterStatus(pappl_printer_t* printer) {
    pappl_device_t* device = papplPrinterOpenDevice(printer);
    // With no device to ask, the reasons last shown stay as they are.
    if (device == nullptr) return true;
    RefreshReasons(printer, device);
    papplPrinterCloseDevice(printer);
    return true;
}
