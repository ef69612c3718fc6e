// One print job: the data goes to the printer over the SDK's link in pieces, and the printer's
// state goes to the scheduler as STATE: lines. The job waits while the printer cannot print
// (out of paper, cover open, ...), asking again every quarter second, until it can or the job
// is cancelled.
#ifndef ORVEL_CUPS_BACKEND_PRINTER_JOB_H
#define ORVEL_CUPS_BACKEND_PRINTER_JOB_H

#include "device_uri.h"

#include <csignal>
#include <cstddef>
#include <cstdio>

struct JobInput {
    int fd = 0;             // the print data
    bool fromFilter = true; // standard input from the filter chain, not a file of our own
    int copies = 1;         // sent this many times (a file only: filters make their own copies)
};

struct JobTiming {
    int waitPollMs = 250; // status asked this often while the job waits
    // Between pieces while it prints, status is asked again once this long has passed since
    // the last answer: a printer busy printing answers only when it has read what came before.
    int checkEveryMs = 250;
    size_t pieceBytes = 4096; // sent in one call
};

// Connects, waits for the printer, sends the data and returns the CUPS_BACKEND_* exit code:
// OK when every byte was sent; RETRY when the printer could not be reached (the scheduler tries
// the job again later); FAILED when the data could not be read, the printer stopped taking it (a
// write failed, or a printer that answered status requests no longer answers once everything is
// sent, so it cannot have read it all), or the job was cancelled before all of it was sent. Once
// *cancelled is set the job stops waiting; data from a file stops at once, data from the filter
// goes on until the filter ends, so the printer is not left in the middle of a command. Messages go
// to messages, and so do the lines the SDK writes on standard error while it opens the link, as
// DEBUG: lines.
int RunPrinterJob(const PrinterLink& link, const JobInput& input, const JobTiming& timing,
                  const volatile sig_atomic_t* cancelled, FILE* messages);

#endif
