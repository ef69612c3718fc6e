/*
 * Publishes the receipt options as IPP attributes and turns the values of a job back into
 * FilterOptions. Both directions use the same choice tables and limits, so a keyword that is
 * offered is also understood. For reading, each name in kNames is looked up, written out as text
 * and gathered in a CUPS option list, which FromOptionList then parses. Text that is missing or
 * does not parse leaves a built-in value in place, so a bad option does not fail the job.
 */
#include "job_options.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The value is a plain int so that one table type serves the enums, the dither numbers and the
// on/off choice; FromOptionList converts it back.
struct Choice {
    const char* keyword;
    int value;
};

const Choice kCutChoices[] = {{"none", static_cast<int>(CutWhen::kNever)},
                              {"page", static_cast<int>(CutWhen::kEachPage)},
                              {"job", static_cast<int>(CutWhen::kEndOfJob)}};
const Choice kDrawerChoices[] = {{"none", static_cast<int>(DrawerWhen::kNever)},
                                 {"before-job", static_cast<int>(DrawerWhen::kBeforeJob)},
                                 {"after-job", static_cast<int>(DrawerWhen::kAfterJob)}};
// libmonobmp's dither method numbers.
const Choice kDitherChoices[] = {
    {"threshold", 0}, {"floyd-steinberg", 1}, {"atkinson", 2}, {"floyd-steinberg-rows", 3}};
const Choice kBlankChoices[] = {{"drop", 1}, {"keep", 0}};

constexpr int kMinPulseMs = 2;

// N is deduced from the table, so the number of keywords published follows the table when a choice
// is added or removed.
template <size_t N>
void AddKeywords(ipp_t* attrs, const char* name, const Choice (&choices)[N], const char* chosen) {
    // The array may be local because libcups copies strings added with a plain IPP_TAG_KEYWORD.
    const char* keywords[N];
    for (size_t i = 0; i < N; ++i)
        keywords[i] = choices[i].keyword;
    char attrName[128];
    snprintf(attrName, sizeof attrName, "%s-supported", name);
    ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, attrName, static_cast<int>(N), nullptr,
                  keywords);
    snprintf(attrName, sizeof attrName, "%s-default", name);
    ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, attrName, nullptr, chosen);
}

void AddRange(ipp_t* attrs, const char* name, int lower, int upper, int chosen) {
    char attrName[128];
    snprintf(attrName, sizeof attrName, "%s-supported", name);
    ippAddRange(attrs, IPP_TAG_PRINTER, attrName, lower, upper);
    snprintf(attrName, sizeof attrName, "%s-default", name);
    ippAddInteger(attrs, IPP_TAG_PRINTER, IPP_TAG_INTEGER, attrName, chosen);
}

// Writes *value only on an exact, case-sensitive match, so callers must check the result before
// using it.
template <size_t N>
bool FindChoice(const char* text, const Choice (&choices)[N], int* value) {
    if (text == nullptr) return false;
    for (const Choice& choice : choices)
        if (strcmp(text, choice.keyword) == 0) {
            *value = choice.value;
            return true;
        }
    return false;
}

// A whole number in [lower, upper]; anything else keeps *value.
void ReadRange(const char* text, int lower, int upper, int* value) {
    // Empty text needs its own test: strtol would return 0 with end at the terminator, which would
    // pass as a valid 0 where lower is 0.
    if (text == nullptr || *text == '\0') return;
    char* end = nullptr;
    const long number = strtol(text, &end, 10);
    // The whole text must be a number: "12mm" stops at the 'm' and is ignored. Numbers too large
    // for a long come back clamped to its limit and fail the range check.
    if (*end == '\0' && number >= lower && number <= upper) *value = static_cast<int>(number);
}

// This list drives both the vendor options given to PAPPL and the lookup in ReceiptOptionsOfJob. A
// new option needs an entry here, its attributes in AddReceiptOptions and its parsing in
// FromOptionList. The driver data keeps the pointers, so the names must have static lifetime.
const char* const kNames[] = {"orvel-cut",
                              "orvel-feed-after-page",
                              "orvel-feed-after-job",
                              "orvel-drawer-1",
                              "orvel-drawer-1-pulse",
                              "orvel-drawer-2",
                              "orvel-drawer-2-pulse",
                              "orvel-blank-ends",
                              "orvel-dither"};

// Reads the named options from a CUPS option list (PAPPL's vendor options of a job).
FilterOptions FromOptionList(int count, cups_option_t* list, int dotsPerLine) {
    FilterOptions options;
    options.dotsPerLine = dotsPerLine;
    int value = 0;
    if (FindChoice(cupsGetOption("orvel-cut", count, list), kCutChoices, &value))
        options.cut = static_cast<CutWhen>(value);
    int mm = 0;
    ReadRange(cupsGetOption("orvel-feed-after-page", count, list), 0, kMaxFeedMm, &mm);
    options.feedAfterPageDots = MillimetresToDots(mm);
    // Reset so that a missing or invalid feed after the job means 0 instead of repeating the feed
    // after the page.
    mm = 0;
    ReadRange(cupsGetOption("orvel-feed-after-job", count, list), 0, kMaxFeedMm, &mm);
    options.feedAfterJobDots = MillimetresToDots(mm);
    const char* drawerNames[2][2] = {{"orvel-drawer-1", "orvel-drawer-1-pulse"},
                                     {"orvel-drawer-2", "orvel-drawer-2-pulse"}};
    for (int drawer = 0; drawer < 2; ++drawer) {
        if (FindChoice(cupsGetOption(drawerNames[drawer][0], count, list), kDrawerChoices, &value))
            options.drawers[drawer].when = static_cast<DrawerWhen>(value);
        // Reads straight into the option, so a missing or out-of-range pulse keeps the length
        // FilterOptions starts with.
        ReadRange(cupsGetOption(drawerNames[drawer][1], count, list), kMinPulseMs, kMaxPulseMs,
                  &options.drawers[drawer].pulseMs);
    }
    if (FindChoice(cupsGetOption("orvel-blank-ends", count, list), kBlankChoices, &value))
        options.skipBlankTail = value != 0;
    if (FindChoice(cupsGetOption("orvel-dither", count, list), kDitherChoices, &value))
        options.ditherMethod = value;
    return options;
}

} // namespace

void AddReceiptOptions(pappl_pr_driver_data_t* driver, ipp_t* attrs) {
    // Counting from zero makes a repeated call rewrite the names instead of appending them again.
    driver->num_vendor = 0;
    for (const char* name : kNames)
        driver->vendor[driver->num_vendor++] = name;
    AddKeywords(attrs, "orvel-cut", kCutChoices, "page");
    AddRange(attrs, "orvel-feed-after-page", 0, kMaxFeedMm, 0);
    AddRange(attrs, "orvel-feed-after-job", 0, kMaxFeedMm, 0);
    AddKeywords(attrs, "orvel-drawer-1", kDrawerChoices, "none");
    AddRange(attrs, "orvel-drawer-1-pulse", kMinPulseMs, kMaxPulseMs, 100);
    AddKeywords(attrs, "orvel-drawer-2", kDrawerChoices, "none");
    AddRange(attrs, "orvel-drawer-2-pulse", kMinPulseMs, kMaxPulseMs, 100);
    AddKeywords(attrs, "orvel-blank-ends", kBlankChoices, "drop");
    AddKeywords(attrs, "orvel-dither", kDitherChoices, "floyd-steinberg");
}

FilterOptions ReceiptOptionsOfJob(pappl_job_t* job) {
    pappl_printer_t* printer = papplJobGetPrinter(job);
    // PAPPL returns a copy of the attributes that the caller owns, hence the ippDelete below.
    ipp_t* defaults = papplPrinterGetDriverAttributes(printer);
    int count = 0;
    cups_option_t* list = nullptr;
    for (const char* name : kNames) {
        ipp_attribute_t* attr = papplJobGetAttribute(job, name);
        if (attr == nullptr && defaults != nullptr) {
            const std::string defaultName = std::string(name) + "-default";
            // IPP_TAG_ZERO matches any value type, needed because the defaults are keywords for
            // some options and integers for others. For example, a job without orvel-cut takes
            // orvel-cut-default.
            attr = ippFindAttribute(defaults, defaultName.c_str(), IPP_TAG_ZERO);
        }
        char value[256];
        // Integers and keywords both become text here, so an integer 5 is parsed later from "5".
        // cupsAddOption copies the text, which lets value be reused for the next name.
        if (attr != nullptr && ippAttributeString(attr, value, sizeof value) > 0)
            count = cupsAddOption(name, value, count, &list);
    }
    // Safe only after the loop, since attr may point into defaults; the list holds its own copies
    // by now.
    ippDelete(defaults);
    const FilterOptions options =
        FromOptionList(count, list, DotsPerLineOf(papplPrinterGetDriverName(printer)));
    // The options must be parsed before this, because cupsGetOption returns pointers into the
    // list.
    cupsFreeOptions(count, list);
    return options;
}

int DotsPerLineOf(const char* driverName) {
    return driverName != nullptr && strcmp(driverName, "orvel_58") == 0 ? 384 : 576;
}
