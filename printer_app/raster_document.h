// PWG raster documents through the CUPS filter's core whole: every page type it takes (1-bit
// black or white, 8-bit gray dithered by libmonobmp), the page checks before anything is
// sent, and the job's feeds, cuts and drawers.
#ifndef ORVEL_PRINTER_APP_RASTER_DOCUMENT_H
#define ORVEL_PRINTER_APP_RASTER_DOCUMENT_H

#include <pappl/pappl.h>

// A PAPPL MIME filter callback (data unused).
bool PrintRasterDocument(pappl_job_t* job, pappl_device_t* device, void* data);

#endif
