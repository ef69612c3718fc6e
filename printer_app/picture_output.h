// PNG and JPEG documents through libmonobmp's streaming picture path: decoded, fitted to the
// printer line and dithered row by row, each band sent as soon as its rows have come.
#ifndef ORVEL_PRINTER_APP_PICTURE_OUTPUT_H
#define ORVEL_PRINTER_APP_PICTURE_OUTPUT_H

#include <pappl/pappl.h>

// A PAPPL MIME filter callback (data unused).
bool PrintPictureDocument(pappl_job_t* job, pappl_device_t* device, void* data);

#endif
