// Raw ESC/POS jobs: the document's bytes passed through as they are. And the identify action:
// the printer's buzzer.
#ifndef ORVEL_PRINTER_APP_RAW_OUTPUT_H
#define ORVEL_PRINTER_APP_RAW_OUTPUT_H

#include <pappl/pappl.h>

bool PrintRawFile(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
void IdentifyPrinter(pappl_printer_t* printer, pappl_identify_actions_t actions,
                     const char* message);

#endif
