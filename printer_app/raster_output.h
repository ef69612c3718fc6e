// Apple raster pages (and PWG raster where no filter takes it), as PAPPL streams them, to the
// printer's commands: the CUPS filter's receipt stream (GS v 0 bands, blank rows as feeds, cuts,
// drawers) with its dot rows (libmonobmp dithers gray rows).
#ifndef ORVEL_PRINTER_APP_RASTER_OUTPUT_H
#define ORVEL_PRINTER_APP_RASTER_OUTPUT_H

#include <pappl/pappl.h>

bool StartRasterJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
bool StartRasterPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device,
                     unsigned page);
bool WriteRasterLine(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device,
                     unsigned y, const unsigned char* line);
bool EndRasterPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device,
                   unsigned page);
bool EndRasterJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);

#endif
