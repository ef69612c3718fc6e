/* Picks the link from the command line, the same way for every example:
 *   (nothing)              Config.ini next to the program, or USB 0519:2013 without one
 *   usb                    USB, vendor 0519, product 2013
 *   DEVICE                 a printer device file such as /dev/usb/lp0 (link kind 2)
 *   socket://HOST[:PORT]   a network printer taking raw print data on TCP, port 9100 unless
 *                          given ("socket://192.168.1.50", "socket://[::1]:9100"; kind 2 too)
 *   DEVICE BAUDRATE        a serial port such as /dev/ttyUSB0 at that bit rate (link kind 1)
 *   bluetooth NAME         the Bluetooth printer with that device name
 * Returns 0 when the link is open. */
#ifndef ORVEL_EXAMPLES_PRINTER_CHOICE_H
#define ORVEL_EXAMPLES_PRINTER_CHOICE_H

#include "orvelprintsdk.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int open_printer_from_arguments(int argc, char** argv) {
    if (argc > 2 && strcmp(argv[1], "bluetooth") == 0)
        SetDevname(ORVEL_LINK_BLUETOOTH, argv[2], 0);
    else if (argc > 1 && strcmp(argv[1], "usb") == 0)
        SetUsbportauto();
    else if (argc > 2)
        SetDevname(ORVEL_LINK_SERIAL, argv[1], atoi(argv[2]));
    else if (argc > 1)
        SetDevname(ORVEL_LINK_DEVFILE, argv[1], 0);
    if (SetInit() != 0) {
        fprintf(stderr, "cannot open the printer (%s)\n", argc > 1 ? argv[1] : "Config.ini");
        return 1;
    }
    return 0;
}

#endif
