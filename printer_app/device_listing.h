// The devices subcommand when no Avahi daemon runs: PAPPL 1.3 then aborts in its DNS-SD
// browse (an assertion in libavahi-client), so the listing leaves DNS-SD out.
#ifndef ORVEL_PRINTER_APP_DEVICE_LISTING_H
#define ORVEL_PRINTER_APP_DEVICE_LISTING_H

// True when argv asks for the devices subcommand and Avahi is not there to browse with.
bool DevicesWithoutAvahi(int argc, char* argv[]);
// Lists the devices as PAPPL's subcommand does (the URI; with -v its description and device
// ID below it). Returns the exit status.
int ListDevicesWithoutDnsSd(int argc, char* argv[]);

#endif
