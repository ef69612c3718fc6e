/*
 * Builds termios settings from a bit rate and frame choice and applies them in two passes, raising
 * RTS in between and settling hardware flow control in the second. MakeTerminalRaw is the separate
 * path for device files: it edits the current settings and leaves speed and frame alone. Neither
 * closes the descriptor on failure; the caller keeps it.
 */
#include "connection/serial_line.h"

#include <cstdio>
#include <sys/ioctl.h>

namespace {

struct SpeedEntry {
    int baudrate;
    speed_t speed;
};

const SpeedEntry kSpeeds[] = {
    {0, B0},           {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},       {1200, B1200},
    {1800, B1800},     {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},
    {38400, B38400},   {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},
    {576000, B576000}, {921600, B921600},
};

tcflag_t CharacterSize(int dataBits, int parity) {
    // ParityFlags adds no parity bit for 'M' or 'S', so such a frame carries eight bits and no
    // parity.
    if (dataBits == 7 && (parity == 'M' || parity == 'S')) dataBits = 8;
    switch (dataBits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

tcflag_t ParityFlags(int parity) {
    if (parity == 'E') return PARENB;
    if (parity == 'O') return PARENB | PARODD;
    return 0;
}

void RaiseRts(int fd) {
    int lines = 0;
    if (ioctl(fd, TIOCMGET, &lines) != 0)
        return; // not a real serial port (a pty): nothing to raise
    lines |= TIOCM_RTS;
    ioctl(fd, TIOCMSET, &lines);
}

} // namespace

speed_t SpeedForBaudrate(int baudrate) {
    for (const SpeedEntry& entry : kSpeeds)
        if (entry.baudrate == baudrate) return entry.speed;
    return B0;
}

int setNewOptions(int fd, int baudrate, int /*unused*/, int dataBits, int flow, int parity) {
    termios options{};
    tcgetattr(fd, &options);
    speed_t speed = SpeedForBaudrate(baudrate);
    cfsetispeed(&options, speed);
    cfsetospeed(&options, speed);

    // CSIZE is a multi-bit field: on Linux an old CS6 left in place and ORed with CS7 would read
    // as CS8.
    options.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    options.c_cflag |= CharacterSize(dataBits, parity) | CLOCAL | CREAD | ParityFlags(parity);
    if (flow == kFlowXonXoff) options.c_cflag |= CSTOPB;
    options.c_iflag = IGNBRK;
    if (flow == kFlowXonXoff) options.c_iflag |= IXON | IXOFF;

    options.c_lflag = 0;
    options.c_oflag = 0;
    options.c_cc[VTIME] = 1;
    // A blocking read waits without limit for its first byte, then returns at 60 bytes or after a
    // 0.1 s gap.
    options.c_cc[VMIN] = 60;
    tcsetattr(fd, TCSANOW, &options);

    RaiseRts(fd);

    // Only this second apply decides the result, so a descriptor that is not a terminal ends in 0.
    tcgetattr(fd, &options);
    if (flow == kFlowRtsCts)
        options.c_cflag |= CRTSCTS;
    else
        options.c_cflag &= ~CRTSCTS;
    if (tcsetattr(fd, TCSANOW, &options) != 0) return 0;
    printf("set sucess\n");
    fflush(stdout);
    return 1;
}

bool MakeTerminalRaw(int fd) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0) return false;
    settings.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IXON |
                          IXOFF | IXANY | IMAXBEL);
    // With OPOST on, a 0x0A inside binary data could go out as 0x0D 0x0A.
    settings.c_oflag &= ~OPOST;
    settings.c_lflag &= ~(ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHONL | IEXTEN);
    // A read returns as soon as one byte is there.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &settings) == 0;
}
