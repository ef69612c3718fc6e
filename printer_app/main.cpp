// orvel-printer-app: Orvel receipt printers as IPP Everywhere printers (PAPPL's subcommands:
// server, add, delete, devices, drivers, submit, status, ...; see orvel-printer-app(1)).
#include "device_listing.h"
#include "drivers.h"
#include "sdk_device.h"
#include "system_setup.h"

#include <pappl/pappl.h>

int main(int argc, char* argv[]) {
    AddSdkDeviceScheme();
    if (DevicesWithoutAvahi(argc, argv)) return ListDevicesWithoutDnsSd(argc, argv);
    return papplMainloop(argc, argv, ORVEL_VERSION, "Orvel Printer App " ORVEL_VERSION,
                         kOrvelDriverCount, kOrvelDrivers, OrvelAutoAdd, OrvelDriverCallback,
                         nullptr, nullptr, CreateOrvelSystem, nullptr, nullptr);
}
