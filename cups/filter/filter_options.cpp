/*
 * Builds a FilterOptions in layers: the struct's own defaults, then the PPD's lines, then the
 * job's options, each layer overwriting only what it gives validly. Both sources end in Apply,
 * which matches a keyword and its value and changes nothing when either is unknown. PPD lines are
 * first cut into name and value by ApplyPpdLine, while libcups splits the job's list.
 */
#include "filter_options.h"

#include "fileio/regular_file.h"

#include <cups/cups.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A whole decimal number in [low, high], or false.
bool ParseNumber(const char* text, int low, int high, int* value) {
    // Empty text must be refused here: strtol would return 0 for it with end at the terminator,
    // and a feed would take that as a valid 0.
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    const long number = strtol(text, &end, 10);
    // "12mm" fails because end stops at the "m". The range is checked while the number is still a
    // long, so the cast to int cannot cut it; on overflow strtol gives the largest or smallest
    // long, which is out of range too.
    if (*end != '\0' || number < low || number > high) return false;
    *value = static_cast<int>(number);
    return true;
}

// Case is ignored. For any other word *value stays as it was, which is why Apply can ignore the
// result and still keep the earlier setting.
bool ParseBoolean(const char* text, bool* value) {
    if (strcasecmp(text, "True") == 0 || strcasecmp(text, "Yes") == 0 ||
        strcasecmp(text, "On") == 0) {
        *value = true;
        return true;
    }
    if (strcasecmp(text, "False") == 0 || strcasecmp(text, "No") == 0 ||
        strcasecmp(text, "Off") == 0) {
        *value = false;
        return true;
    }
    return false;
}

void SetDrawerWhen(const char* text, DrawerKick* drawer) {
    if (strcasecmp(text, "None") == 0) drawer->when = DrawerWhen::kNever;
    if (strcasecmp(text, "BeforeJob") == 0) drawer->when = DrawerWhen::kBeforeJob;
    if (strcasecmp(text, "AfterJob") == 0) drawer->when = DrawerWhen::kAfterJob;
}

// One choice of one of our keywords; anything else is left alone.
void Apply(const char* name, const char* value, FilterOptions* options) {
    // Scratch for ParseNumber, which writes it only on success; the option itself is assigned only
    // then.
    int number = 0;
    if (strcmp(name, "OrvelCut") == 0) {
        if (strcasecmp(value, "None") == 0) options->cut = CutWhen::kNever;
        if (strcasecmp(value, "Page") == 0) options->cut = CutWhen::kEachPage;
        if (strcasecmp(value, "Job") == 0) options->cut = CutWhen::kEndOfJob;
    } else if (strcmp(name, "OrvelDrawer1") == 0) {
        SetDrawerWhen(value, &options->drawers[0]);
    } else if (strcmp(name, "OrvelDrawer2") == 0) {
        SetDrawerWhen(value, &options->drawers[1]);
    } else if (strcmp(name, "OrvelPulse1") == 0) {
        if (ParseNumber(value, 2, kMaxPulseMs, &number)) options->drawers[0].pulseMs = number;
    } else if (strcmp(name, "OrvelPulse2") == 0) {
        if (ParseNumber(value, 2, kMaxPulseMs, &number)) options->drawers[1].pulseMs = number;
    } else if (strcmp(name, "OrvelFeedAfterPage") == 0) {
        if (ParseNumber(value, 0, kMaxFeedMm, &number))
            options->feedAfterPageDots = MillimetresToDots(number);
    } else if (strcmp(name, "OrvelFeedAfterJob") == 0) {
        if (ParseNumber(value, 0, kMaxFeedMm, &number))
            options->feedAfterJobDots = MillimetresToDots(number);
    } else if (strcmp(name, "OrvelBlankFeed") == 0) {
        ParseBoolean(value, &options->blankLinesAsFeeds);
    } else if (strcmp(name, "OrvelSkipBlankTail") == 0) {
        ParseBoolean(value, &options->skipBlankTail);
    } else if (strcmp(name, "OrvelKeepBlankLead") == 0) {
        ParseBoolean(value, &options->keepBlankLead);
    } else if (strcmp(name, "OrvelDither") == 0) {
        if (strcasecmp(value, "Threshold") == 0) options->ditherMethod = 0;
        if (strcasecmp(value, "FloydSteinberg") == 0) options->ditherMethod = 1;
        if (strcasecmp(value, "Atkinson") == 0) options->ditherMethod = 2;
        if (strcasecmp(value, "FloydSteinbergRows") == 0) options->ditherMethod = 3;
    } else if (strcmp(name, "OrvelDotsPerLine") == 0) {
        if (ParseNumber(value, 8, 65535, &number)) options->dotsPerLine = number;
    }
}

// "*DefaultOrvelCut: Page" gives OrvelCut = Page, "*OrvelDotsPerLine: "576"" its own name; a
// line longer than the buffer is skipped whole (no keyword of ours is that long).
void ApplyPpdLine(char* line, FilterOptions* options) {
    // Works in place: the colon and the end of the value are overwritten with nulls, so name and
    // value point into the caller's line.
    if (line[0] != '*') return;
    char* colon = strchr(line, ':');
    if (colon == nullptr) return;
    *colon = '\0';
    const char* name = line + 1;
    if (strncmp(name, "Default", 7) == 0) name += 7;
    // A choice line such as "*OrvelCut Page/Every page: ..." passes this test, but its name is
    // then "OrvelCut Page/Every page", which equals no keyword in Apply.
    if (strncmp(name, "Orvel", 5) != 0) return;
    char* value = colon + 1;
    value += strspn(value, " \t\"");
    // The value ends at the first blank, quote or line end, so "576" in quotes becomes 576 and
    // only the first word of a longer value counts.
    value[strcspn(value, " \t\"\r\n")] = '\0';
    Apply(name, value, options);
}

void ReadPpdDefaults(const char* ppdPath, FilterOptions* options) {
    if (ppdPath == nullptr) return;
    RegularFile ppd(ppdPath);
    if (ppd.get() == nullptr) return;
    char line[256];
    bool wholeLine = true;
    while (fgets(line, sizeof line, ppd.get()) != nullptr) {
        // A last line without a newline still counts as ended, because fgets has reached the end
        // of the file.
        const bool ended = strchr(line, '\n') != nullptr || feof(ppd.get());
        // A 600-byte line arrives as pieces of 255, 255 and 90 bytes. The first two have not
        // ended, and the third does not follow an ended piece, so none is applied.
        if (wholeLine && ended) ApplyPpdLine(line, options);
        wholeLine = ended;
    }
}

} // namespace

int MillimetresToDots(int mm) {
    // One inch is 25.4 mm, so both sides are scaled by 10 to stay in integers, and 127 is half the
    // divisor. 10 mm gives (20300 + 127) / 254 = 80, where plain division would give 79.
    return (mm * kDotsPerInch * 10 + 127) / 254;
}

FilterOptions ReadFilterOptions(const char* ppdPath, const char* jobOptions) {
    FilterOptions options;
    ReadPpdDefaults(ppdPath, &options);
    if (jobOptions == nullptr) return options;
    cups_option_t* parsed = nullptr;
    const int count = cupsParseOptions(jobOptions, 0, &parsed);
    // The line width belongs to the printer, so a job cannot change it; only the PPD can.
    for (int i = 0; i < count; ++i)
        if (strcmp(parsed[i].name, "OrvelDotsPerLine") != 0)
            Apply(parsed[i].name, parsed[i].value, &options);
    // Apply has stored only numbers, flags and enum values, so nothing in options points into the
    // freed list.
    cupsFreeOptions(count, parsed);
    return options;
}
