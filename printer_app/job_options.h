// The receipt options as IPP attributes: each a job attribute, a printer default
// (NAME-default) and its choices (NAME-supported), shown and set in the web interface.
#ifndef ORVEL_PRINTER_APP_JOB_OPTIONS_H
#define ORVEL_PRINTER_APP_JOB_OPTIONS_H

#include "filter_options.h"

#include <pappl/pappl.h>

// Names the options in the driver data and adds their defaults and choices to attrs.
void AddReceiptOptions(pappl_pr_driver_data_t* driver, ipp_t* attrs);

// What a job asks: the job's attribute, else the printer's default (as set since, too), else
// the built-in one; the printer line from the job's driver.
FilterOptions ReceiptOptionsOfJob(pappl_job_t* job);

// The printer line of a driver's name ("orvel_58" 384 dots, else 576).
int DotsPerLineOf(const char* driverName);

#endif
