// Serial line setup for link kind 1.
#ifndef ORVEL_SDK_SERIAL_LINE_H
#define ORVEL_SDK_SERIAL_LINE_H

#include <termios.h>

// Flow control choices of setNewOptions.
enum SerialFlow { kFlowNone = 0, kFlowRtsCts = 1, kFlowXonXoff = 2 };

// Terminal speed constant for a bit rate; B0 for a rate outside the table.
speed_t SpeedForBaudrate(int baudrate);
// Raw mode, bit rate, frame format and flow control; raises RTS. unused is not read;
// flow is a SerialFlow (kFlowXonXoff also selects two stop bits). Returns 1 when the final
// settings were applied (printing "set sucess"), 0 when the last apply failed.
int setNewOptions(int fd, int baudrate, int unused, int dataBits, int flow, int parity);
// A printer device file that is a terminal (a USB-serial adapter, an RFCOMM tty, a pty) passes
// every byte unchanged both ways and interprets no flow-control character; its speed and frame
// stay as they are. False when fd is not a terminal (or refuses the settings).
bool MakeTerminalRaw(int fd);

#endif
