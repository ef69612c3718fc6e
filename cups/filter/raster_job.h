// The filter's core: a CUPS raster stream in, the printer's commands out, holding one band of
// dots and one raster row whatever the page size.
//
// The job: ESC @ and the drawers asked for before the job, then each page's bands (blank rows
// as feeds or white rows, the blank tail dropped when asked), the page's feed and cut, and at
// the end the job's feed, cut and drawers. The first page's header is checked before anything
// is sent, so a stream refused at once sends nothing. When a later page is refused or the data
// ends early, what was sent stays a sequence of whole commands: the band in progress is
// dropped, and nothing follows (no feed, cut or drawer pulse of a job that failed).
#ifndef ORVEL_CUPS_FILTER_RASTER_JOB_H
#define ORVEL_CUPS_FILTER_RASTER_JOB_H

#include "byte_sink.h"
#include "filter_options.h"

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <string>

struct JobOutcome {
    enum Result { kPrinted, kFailed, kCancelled };
    Result result = kFailed;
    int pages = 0;     // pages sent whole
    std::string error; // for kFailed: the ERROR: text
};

// Reads the raster stream from descriptor fd. progress (may be null) gets a "PAGE: n 1" line
// per page sent; the job stops at the next row once *cancel is non-zero (may be null).
JobOutcome ConvertRasterJob(int fd, const FilterOptions& options, ByteSink& sink, FILE* progress,
                            const volatile sig_atomic_t* cancel);
// The same over a stream held in memory (tests, fuzzing, the benchmark).
JobOutcome ConvertRasterBytes(const unsigned char* bytes, size_t count,
                              const FilterOptions& options, ByteSink& sink);

#endif
