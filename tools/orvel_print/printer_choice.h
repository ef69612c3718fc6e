// Which printer a job goes to: --printer PRINTER, else $ORVEL_PRINTER, else what the SDK takes
// from Config.ini. PRINTER forms:
//   /dev/usb/lp0, ./printer       a printer device file (any path with a '/')
//   serial:/dev/ttyUSB0[?baud=N]  a serial port at N bit/s (115200 unless given)
//   usb, usb:VID:PID              a USB printer (vendor 0519, product 2013 unless given; hex)
//   bluetooth:NAME                the Bluetooth printer with that device name
//   socket://HOST[:PORT]          a network printer taking raw print data (port 9100)
#ifndef ORVEL_PRINT_PRINTER_CHOICE_H
#define ORVEL_PRINT_PRINTER_CHOICE_H

#include <string>

constexpr const char* kPrinterVariable = "ORVEL_PRINTER";

struct PrinterChoice {
    enum class Kind {
        kConfigFile,
        kDeviceFile,
        kSerial,
        kUsb,
        kBluetooth,
        kNetwork
    } kind = Kind::kConfigFile;
    std::string name;  // device path, Bluetooth name or socket:// URI
    int baud = 0;      // serial: 0 keeps the SDK's 115200
    int product = 0;   // USB: 0 keeps the SDK's 0x2013
    std::string shown; // how messages name it
};

// Reads a PRINTER; false with *error set ("unknown printer 'x' (...)") when it is none of the
// forms.
bool ParsePrinterName(const std::string& printer, PrinterChoice* choice, std::string* error);

// The printer of a subcommand: --printer's value when given, else the environment variable.
// False (message shown, exit 2) when the one used is not a PRINTER, or names a folder.
bool ChoosePrinter(const std::string& subcommand, bool given, const std::string& printer,
                   PrinterChoice* choice);

// How messages name the printer: 'socket://host:9100', or "chosen by Config.ini".
std::string DescribePrinter(const PrinterChoice& choice);

// Hands the choice to the SDK and opens the link. False when it does not open; the message
// gives the reason when the tool can see it ("cannot open the printer '/tmp/fifo': no program
// is reading the FIFO").
bool OpenPrinter(const std::string& subcommand, const PrinterChoice& choice);
void ClosePrinter();

#endif
