// What a job asks of the printer: the PPD's choices, each taken from the job's options when
// given there, else from the PPD's default line, else from the built-in default below.
#ifndef ORVEL_CUPS_FILTER_FILTER_OPTIONS_H
#define ORVEL_CUPS_FILTER_FILTER_OPTIONS_H

enum class CutWhen { kNever, kEachPage, kEndOfJob };
enum class DrawerWhen { kNever, kBeforeJob, kAfterJob };

struct DrawerKick {
    DrawerWhen when = DrawerWhen::kNever;
    int pulseMs = 100; // ESC p on time; 2 ms units on the wire
};

struct FilterOptions {
    int dotsPerLine = 576;            // the printer's line, from the PPD
    CutWhen cut = CutWhen::kEachPage; // OrvelCut: None, Page, Job
    DrawerKick drawers[2];            // OrvelDrawer1/2: None, BeforeJob, AfterJob;
                                      // OrvelPulse1/2: ms
    int feedAfterPageDots = 0;        // OrvelFeedAfterPage, in mm in the PPD
    int feedAfterJobDots = 0;         // OrvelFeedAfterJob
    bool blankLinesAsFeeds = true;    // OrvelBlankFeed
    bool skipBlankTail = true;        // OrvelSkipBlankTail
    bool keepBlankLead = false;       // OrvelKeepBlankLead
    int ditherMethod = 1;             // OrvelDither: libmonobmp's method numbers
};

constexpr int kDotsPerInch = 203;
constexpr int kMaxFeedMm = 100;
constexpr int kMaxPulseMs = 510; // t1 = 255

// Reads the PPD's *Default lines for our keywords and its *OrvelDotsPerLine (ppdPath may be null
// or unreadable: the built-in values stay), then the job's options (the filter's fifth argument,
// CUPS's name=value list; null for none). Unknown or out-of-range values keep the earlier one.
FilterOptions ReadFilterOptions(const char* ppdPath, const char* jobOptions);

// Millimetres of paper to printer dots at 203 dpi, rounded to the nearest dot.
int MillimetresToDots(int mm);

#endif
