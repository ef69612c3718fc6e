// The drivers: Orvel receipt printers of 80 mm (576-dot line) and 58 mm (384) paper at 203 dpi.
#ifndef ORVEL_PRINTER_APP_DRIVERS_H
#define ORVEL_PRINTER_APP_DRIVERS_H

#include <pappl/pappl.h>

// The driver list for papplMainloop, and how many it holds.
extern pappl_pr_driver_t kOrvelDrivers[];
extern const int kOrvelDriverCount;

// Fills in a driver's data: media, raster types, options, callbacks.
bool OrvelDriverCallback(pappl_system_t* system, const char* driverName, const char* deviceUri,
                         const char* deviceId, pappl_pr_driver_data_t* driver, ipp_t** attrs,
                         void* data);
// A new printer: its paper roll as its supply.
void OrvelPrinterCreated(pappl_printer_t* printer, void* data);
// The driver for a discovered printer of the vendor: by its device ID's model.
const char* OrvelAutoAdd(const char* deviceInfo, const char* deviceUri, const char* deviceId,
                         void* data);

// The format raw jobs come in as: ESC/POS bytes passed through as they are.
constexpr const char* kRawFormat = "application/vnd.orvel-escpos";

#endif
