// The system object the server runs: its listeners, spool, log and state file from the -o
// options, the drivers, and the document filters of the receipt printers.
//
//   -o listen-hostname=NAME   listen on NAME only (localhost for loopback); all addresses else
//   -o server-port=N          the IPP port (default 8000)
//   -o server-hostname=NAME   the host name in printer URIs and DNS-SD
//   -o server-options=LIST    dnssd-host, no-multi-queue, raw-socket, no-web-interface,
//                             web-log, web-network, web-remote, web-security, web-tls, no-tls
//   -o spool-directory=DIR, -o log-file=FILE (- for standard error), -o log-level=LEVEL
//   -o state-file=FILE        the printers and settings kept between runs
// Without -o state-file and -o spool-directory they are kept in $SNAP_COMMON when set (where
// the client subcommands also find the server's socket), else in /var/lib and /var/spool for
// root and $XDG_CONFIG_HOME (~/.config) and $TMPDIR for other users.
#ifndef ORVEL_PRINTER_APP_SYSTEM_SETUP_H
#define ORVEL_PRINTER_APP_SYSTEM_SETUP_H

#include <pappl/pappl.h>

pappl_system_t* CreateOrvelSystem(int optionCount, cups_option_t* options, void* data);

#endif
