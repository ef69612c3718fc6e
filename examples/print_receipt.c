/* Prints a short receipt text through the SDK.
 *
 *   print_receipt /dev/usb/lp0        a printer device file (link kind 2)
 *   print_receipt /dev/ttyUSB0 9600   a serial port at 9600 bit/s (link kind 1)
 *   print_receipt                     no printer: a pseudo-terminal stands in for one and
 *                                     every byte the SDK sent is shown afterwards
 */
#define _DEFAULT_SOURCE
#define _XOPEN_SOURCE 600
#include "orvelprintsdk.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

static int print_receipt(void) {
    static const char init[] = {0x1B, 0x40};
    int failed = PrintTransmit((char*)init, sizeof init);
    failed |= PrintString("ORVEL COFFEE", 0);
    failed |= PrintString("1 x Espresso          2.40", 0);
    failed |= PrintString("1 x Croissant         1.90", 0);
    failed |= PrintString("TOTAL                 4.30", 0);
    failed |= PrintString("Thank you!", 0);
    return failed;
}

/* Opens a raw pseudo-terminal whose slave path the SDK can open as a device file. */
static int open_stand_in(char* slave, size_t size) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
    struct termios raw;
    tcgetattr(master, &raw);
    cfmakeraw(&raw);
    tcsetattr(master, TCSANOW, &raw);
    snprintf(slave, size, "%s", ptsname(master));
    return master;
}

static void show_received(int master) {
    unsigned char buffer[4096];
    size_t total = 0;
    struct pollfd ready = {master, POLLIN, 0};
    printf("Bytes the printer received:\n");
    while (poll(&ready, 1, 200) > 0) {
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) break;
        for (ssize_t i = 0; i < got; ++i, ++total)
            printf("%02X%s", buffer[i], (total % 16 == 15) ? "\n" : " ");
    }
    printf("\n(%zu bytes)\n", total);
}

int main(int argc, char** argv) {
    char path[256];
    int master = -1;
    int kind = ORVEL_LINK_DEVFILE;
    int baudrate = 0;
    if (argc > 1) {
        snprintf(path, sizeof path, "%s", argv[1]);
        if (argc > 2) {
            kind = ORVEL_LINK_SERIAL;
            baudrate = atoi(argv[2]);
        }
    } else {
        master = open_stand_in(path, sizeof path);
        if (master < 0) {
            fprintf(stderr, "cannot open a pseudo-terminal\n");
            return 1;
        }
        printf("No printer given: printing to a stand-in printer on %s\n", path);
    }
    SetDevname(kind, path, baudrate);
    if (SetInit() != 0) {
        fprintf(stderr, "cannot open the printer at %s\n", path);
        return 1;
    }
    int failed = print_receipt();
    if (master >= 0) show_received(master);
    SetClose();
    if (master >= 0) close(master);
    printf(failed ? "Printing failed.\n" : "Printed.\n");
    return failed ? 1 : 0;
}
