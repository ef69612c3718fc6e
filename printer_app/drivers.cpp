/*
 * Describes two receipt printers to PAPPL and fills in the driver data for whichever one is named.
 * The driver callback checks the name, then sets the raster, media and callback fields and adds
 * the IPP attributes; the models differ here in their description and roll. OrvelAutoAdd turns a
 * device ID into one of the same names, so the names in the table, the callback, OrvelAutoAdd and
 * DotsPerLineOf have to agree.
 */
#include "drivers.h"

#include "job_options.h"
#include "printer_status.h"
#include "raster_output.h"
#include "raw_output.h"

#include <cstdio>
#include <cstring>

// The order matters: OrvelDriverCallback takes the description of the 80 mm model from index 0 and
// of the 58 mm model from index 1.
pappl_pr_driver_t kOrvelDrivers[] = {
    {"orvel_80", "Orvel Receipt 80mm", "MFG:Orvel;MDL:Receipt 80mm;CMD:ESC/POS;", nullptr},
    {"orvel_58", "Orvel Receipt 58mm", "MFG:Orvel;MDL:Receipt 58mm;CMD:ESC/POS;", nullptr},
};
const int kOrvelDriverCount = sizeof kOrvelDrivers / sizeof kOrvelDrivers[0];

namespace {

constexpr int kDpi = 203;

// A roll is named by its printed width: the line of dots, 72 mm of 80 mm paper (576 dots) and
// 48 mm of 58 mm paper (384), so a client's full-width raster fits the line. A receipt is as
// long as its content; the ready size is the length a client lays a page out on.
struct Roll {
    // SetMedia stores the two range names in the driver data as pointers, so they must outlive it;
    // string literals do.
    const char* maxSize;
    const char* minSize;
    const char* readySize;
    int widthHundredthsMm;
};
// At 203 dpi, 7200 hundredths of a millimetre are 7200 * 203 / 2540 = 575.4 dots, just within the
// 576-dot line; 4800 give 383.6, just within 384.
const Roll kRoll80 = {"roll_max_72x3000mm", "roll_min_72x10mm", "roll_current_72x200mm", 7200};
const Roll kRoll58 = {"roll_max_48x3000mm", "roll_min_48x10mm", "roll_current_48x200mm", 4800};

void SetMedia(pappl_pr_driver_data_t* driver, const Roll& roll) {
    // The roll_max and roll_min names form one custom size range: the width is fixed and the
    // length may be from 10 to 3000 mm.
    driver->num_media = 2;
    driver->media[0] = roll.maxSize;
    driver->media[1] = roll.minSize;
    driver->num_source = 1;
    driver->source[0] = "main-roll";
    driver->num_type = 1;
    driver->type[0] = "continuous";
    // Zero margins on every side leave the whole line of dots printable, in keeping with
    // borderless.
    driver->left_right = 0;
    driver->bottom_top = 0;
    driver->borderless = true;
    pappl_media_col_t& ready = driver->media_ready[0];
    memset(&ready, 0, sizeof ready);
    snprintf(ready.size_name, sizeof ready.size_name, "%s", roll.readySize);
    snprintf(ready.source, sizeof ready.source, "main-roll");
    snprintf(ready.type, sizeof ready.type, "continuous");
    ready.size_width = roll.widthHundredthsMm;
    // In hundredths of a millimetre: 200 mm, which must match the length in both rolls' readySize
    // names.
    ready.size_length = 20000;
    // A copy by value, so it has to come after every field of ready is set.
    driver->media_default = ready;
}

void SetRaster(pappl_pr_driver_data_t* driver) {
    driver->num_resolution = 1;
    driver->x_resolution[0] = driver->y_resolution[0] = kDpi;
    driver->x_default = driver->y_default = kDpi;
    // Gray pages are dithered by libmonobmp, not by PAPPL's ordered dither.
    driver->raster_types = PAPPL_PWG_RASTER_TYPE_SGRAY_8;
    driver->color_supported = PAPPL_COLOR_MODE_MONOCHROME | PAPPL_COLOR_MODE_AUTO;
    driver->color_default = PAPPL_COLOR_MODE_MONOCHROME;
    driver->sides_supported = PAPPL_SIDES_ONE_SIDED;
    driver->sides_default = PAPPL_SIDES_ONE_SIDED;
    driver->orient_default = IPP_ORIENT_PORTRAIT;
    driver->quality_default = IPP_QUALITY_NORMAL;
    driver->scaling_default = PAPPL_SCALING_AUTO;
    driver->content_default = PAPPL_CONTENT_AUTO;
}

void SetCallbacks(pappl_pr_driver_data_t* driver) {
    // Files in driver->format go whole to this callback. Raster jobs use the next five instead:
    // start job, then start page, lines and end page for each page, then end job.
    driver->printfile_cb = PrintRawFile;
    driver->rstartjob_cb = StartRasterJob;
    driver->rstartpage_cb = StartRasterPage;
    driver->rwriteline_cb = WriteRasterLine;
    driver->rendpage_cb = EndRasterPage;
    driver->rendjob_cb = EndRasterJob;
    driver->identify_cb = IdentifyPrinter;
    driver->status_cb = UpdatePrinterStatus;
    driver->identify_supported = PAPPL_IDENTIFY_ACTIONS_SOUND;
    driver->identify_default = PAPPL_IDENTIFY_ACTIONS_SOUND;
}

// What IPP Everywhere asks of every printer and PAPPL leaves to the driver.
void AddEverywhereAttributes(ipp_t* attrs) {
    ippAddBoolean(attrs, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);
    const char* overrides[] = {"document-number", "pages"};
    ippAddStrings(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "overrides-supported", 2, nullptr,
                  overrides);
    ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-default", nullptr,
                 "auto");
    ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-supported",
                 nullptr, "auto");
    ippAddString(attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "pwg-raster-document-sheet-back", nullptr,
                 "normal");
}

} // namespace

bool OrvelDriverCallback(pappl_system_t*, const char* driverName, const char*, const char*,
                         pappl_pr_driver_data_t* driver, ipp_t** attrs, void*) {
    const bool narrow = strcmp(driverName, "orvel_58") == 0;
    // An unknown name is refused before anything is written to the driver data.
    if (!narrow && strcmp(driverName, "orvel_80") != 0) return false;
    snprintf(driver->make_and_model, sizeof driver->make_and_model, "%s",
             narrow ? kOrvelDrivers[1].description : kOrvelDrivers[0].description);
    driver->format = kRawFormat;
    driver->ppm = 10;
    driver->kind = PAPPL_KIND_RECEIPT | PAPPL_KIND_DOCUMENT;
    driver->has_supplies = true;
    SetRaster(driver);
    SetMedia(driver, narrow ? kRoll58 : kRoll80);
    SetCallbacks(driver);
    // An attribute set that the caller already supplied is extended, not replaced.
    if (*attrs == nullptr) *attrs = ippNew();
    AddReceiptOptions(driver, *attrs);
    AddEverywhereAttributes(*attrs);
    return true;
}

void OrvelPrinterCreated(pappl_printer_t* printer, void*) {
    // No reasons means neither empty nor low, so a new printer shows a full roll until its first
    // status reply.
    ShowPaperSupply(printer, 0);
}

const char* OrvelAutoAdd(const char*, const char*, const char* deviceId, void*) {
    // Null means no driver fits, so a device without an ID or of another make is not added.
    if (deviceId == nullptr || strstr(deviceId, "Orvel") == nullptr) return nullptr;
    // An ID with "MDL:Receipt 58mm" gives orvel_58; an ID of the vendor without "58" falls back to
    // orvel_80.
    return strstr(deviceId, "58") != nullptr ? "orvel_58" : "orvel_80";
}
