// The printer's status replies as printer-state-reasons, and jobs waiting for paper.
#ifndef ORVEL_PRINTER_APP_PRINTER_STATUS_H
#define ORVEL_PRINTER_APP_PRINTER_STATUS_H

#include <pappl/pappl.h>

// The reasons this application sets and clears from the printer's replies.
constexpr pappl_preason_t kStatusReasons = PAPPL_PREASON_MEDIA_EMPTY | PAPPL_PREASON_MEDIA_LOW |
                                           PAPPL_PREASON_COVER_OPEN | PAPPL_PREASON_DOOR_OPEN |
                                           PAPPL_PREASON_OFFLINE | PAPPL_PREASON_OTHER;

// Asks the device for its state and shows it in the printer's reasons.
pappl_preason_t RefreshReasons(pappl_printer_t* printer, pappl_device_t* device);
// The paper roll as the printer's supply: full, low or empty as reasons say.
void ShowPaperSupply(pappl_printer_t* printer, pappl_preason_t reasons);
// Before a job sends anything: while the paper is out, shows media-empty and asks again every
// second; false when the job was cancelled meanwhile. A device without status replies
// (PAPPL's own) never waits.
bool WaitForPaper(pappl_job_t* job, pappl_device_t* device);
// PAPPL's status callback: the idle printer's state (its device opened for the question).
bool UpdatePrinterStatus(pappl_printer_t* printer);

#endif
