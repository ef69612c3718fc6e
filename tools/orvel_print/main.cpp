// orvel-print: print from the shell through the SDK.
//   orvel-print [--printer PRINTER] SUBCOMMAND [OPTIONS] [OPERANDS]
//   orvel-print --help | --version | SUBCOMMAND --help
#include "orvelprintsdk.h"
#include "printer_choice.h"
#include "tool.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// ParsePrinterName reads these forms, so a form added or changed there has to be changed here too.
// Port 9100 and product 2013 are not filled in by that parser: an omitted port stays out of the
// name, and plain usb sets no product, which leaves both to the SDK.
const char kPrinterHelp[] =
    "Printer (--printer PRINTER, else $ORVEL_PRINTER, else Config.ini as the SDK reads it):\n"
    "  /dev/usb/lp0                  a printer device file (any path with a '/')\n"
    "  serial:/dev/ttyUSB0?baud=9600 a serial port (115200 bit/s unless given)\n"
    "  usb, usb:0519:PID             a USB printer (product 2013 unless given, hexadecimal)\n"
    "  bluetooth:NAME                the Bluetooth printer with that name\n"
    "  socket://HOST[:PORT]          a network printer (port 9100 unless given)\n";

// Some of this text repeats values kept elsewhere: 512 is kPieceBytes in command_sending.h, and
// the statuses from 3 up are spelled out in the help of status below. A change to either has to be
// made here as well.
const char kExitHelp[] =
    "Exit status: 0 done, 1 the printer could not be opened or did not take the job,\n"
    "2 bad arguments or input that cannot be printed (nothing sent); status: 3 and up.\n"
    "Ctrl-C or SIGTERM: the printer gets the rest of the command in progress first (a picture\n"
    "band's rows as white), then the job ends by the signal; a second one ends it at once.\n"
    "raw stops after the 512-byte piece in progress.\n";

// The subcommand list is read from the Subcommands() table, so an entry added there shows up here
// by itself; the usage lines and the printer forms are written by hand.
int ToolHelp(FILE* out) {
    std::fprintf(out, "usage: orvel-print [--printer PRINTER] SUBCOMMAND [OPTIONS] [OPERANDS]\n"
                      "       orvel-print SUBCOMMAND --help | --help | --version\n\n"
                      "Subcommands:\n");
    // Names are padded to 11 columns: datamatrix, the longest at 10, still gets two blanks before
    // its summary, while a name of 12 or more would push its own summary out of line.
    for (const Subcommand& subcommand : Subcommands())
        std::fprintf(out, "  %-11s %s\n", subcommand.name, subcommand.summary);
    std::fprintf(out, "\n%s\n%s", kPrinterHelp, kExitHelp);
    return kExitOk;
}

int Version() {
    // Starting as zeros, the buffer prints as an empty string if the SDK call writes nothing. It
    // has room for 8 characters and the closing NUL.
    char sdk[9] = {};
    GetSDKinformation(sdk);
    std::printf("orvel-print %s (SDK %s)\n", ORVEL_PRINT_VERSION, sdk);
    return kExitOk;
}

} // namespace

// Each entry holds, by position, the name main matches, the summary ToolHelp shows, the operand
// synopsis, the option help and the function main runs; the first four are all text, so swapping
// two would still compile. Entries appear in the tool's help in this order. The table is built on
// the first call and lives until the program ends, so the reference may be kept. The 4 lines named
// in the --cut texts are kLinesBeforeCut in job.cpp, and the two have to change together.
const std::vector<Subcommand>& Subcommands() {
    static const std::vector<Subcommand> kAll = {
        {"text", "print UTF-8 text from the arguments, a file or standard input",
         "[OPTIONS] [TEXT... | -f FILE | -]",
         "Each input line is one printed line. Nothing is sent when the input is not UTF-8\n"
         "or holds a NUL byte. Characters no code table of the printer has, and control\n"
         "characters but tab, print as '?' (with a warning; the exit status stays 0).\n"
         "  -f FILE             read the text from FILE (- for standard input, the default\n"
         "                      without TEXT)\n"
         "  --size WxH          character width and height, 1 to 8 each (default 1x1)\n"
         "  --bold              bold\n"
         "  --underline         underlined\n"
         "  --align A           left (default), center or right\n"
         "  --cut               feed 4 lines and cut after the text\n",
         RunText},
        {"picture", "print a JPEG, PNG or BMP picture", "[OPTIONS] FILE",
         "  --dither M          threshold (default), floyd-steinberg, atkinson or\n"
         "                      floyd-steinberg-rows\n"
         "  --fit DOTS          scale a wider picture down to DOTS (default 576, 80 mm paper;\n"
         "                      384 for 58 mm; 0 prints it at its own size)\n"
         "  --align A           left (default), center or right\n"
         "  --cut               feed 4 lines and cut after the picture\n",
         RunPicture},
        {"qr", "print a QR code", "[OPTIONS] DATA",
         "  --size DOTS         dots per module, 1 to 16 (default 4)\n"
         "  --level L|M|Q|H     have the printer encode it at this error correction level\n"
         "                      (default: the SDK encodes it at level M)\n"
         "  --cut               feed 4 lines and cut after it\n",
         RunQr},
        {"barcode", "print a linear barcode", "[OPTIONS] DATA",
         "  --type T            upc-a (0), upc-e (1), ean13 (2), ean8 (3), code39 (4), itf (5),\n"
         "                      codabar (6), 7, 8, code93 (9), code128 (10, the default)\n"
         "  --width DOTS        module width, 2 to 6 (default 3)\n"
         "  --height DOTS       bar height, 24 to 250 (default 80)\n"
         "  --hri P             human-readable text: none, above, below (default) or both\n"
         "  --hri-font F        its font: a (default) or b\n"
         "  --cut               feed 4 lines and cut after it\n",
         RunBarcode},
        {"pdf417", "print a PDF417 symbol (at most 122 bytes)", "[OPTIONS] DATA",
         "  --width DOTS        module width, 2 to 6 (default 2)\n"
         "  --columns N         data columns, 1 to 30, or 0 for the printer's choice (default)\n"
         "  --level N           error correction level, 0 to 8 (default 2)\n"
         "  --cut               feed 4 lines and cut after it\n",
         RunPdf417},
        {"datamatrix", "print a DataMatrix symbol", "[OPTIONS] DATA",
         "  --module DOTS       dots per module, 2 to 55 (default 4)\n"
         "  --cut               feed 4 lines and cut after it\n",
         RunDataMatrix},
        {"raw", "send a file of bytes as it is", "[--cut] FILE|-",
         "The file is read whole before anything is sent.\n"
         "  --cut               feed 4 lines and cut after the bytes\n",
         RunRaw},
        {"cut", "cut the paper", "[--partial] [--feed LINES]",
         "  --partial           a partial cut (default: a full cut)\n"
         "  --feed LINES        feed this many lines first, 0 to 255 (default 4)\n",
         RunCut},
        {"feed", "feed the paper", "[--dots] [COUNT]",
         "  COUNT               lines, 1 to 255 (default 1)\n"
         "  --dots              COUNT is in dots, 1 to 250\n",
         RunFeed},
        {"status", "show the printer's state, one line per condition", "[--watch]",
         "  --watch             ask again and again and print the lines of each new state as\n"
         "                      it comes (\"no answer\" while there is none), until SIGINT or\n"
         "                      SIGTERM; the exit status is then the last state's\n"
         "Lines, every one that holds: ready, offline, cover open, cutter error, recoverable\n"
         "error, unrecoverable error, paper end, error, paper near end, feed button.\n"
         "Exit status: 0 ready, 1 cannot open or no answer, 3 offline, 4 cover open,\n"
         "5 cutter error, 6 recoverable error, 7 error or unrecoverable error, 8 paper end,\n"
         "9 paper near end (the first of these that holds).\n",
         RunStatus},
    };
    return kAll;
}

// Splits the command line at the first word that is neither an option nor the value of --printer.
// What stands before it is checked here; what follows goes unread to the subcommand's function,
// whose result is the exit status. With --printer usb qr --size 6 X, RunQr gets --printer usb
// --size 6 X.
int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Options before the subcommand: --printer PRINTER (handed on to it), --help, --version.
    std::vector<std::string> leading;
    size_t at = 0;
    // Searching back from position 0 can match only at the start, so this asks whether the word
    // begins with '-'. A bare - is therefore taken as an option here and refused as unknown; it
    // can mean standard input only after a subcommand.
    for (; at < arguments.size() && arguments[at].rfind("-", 0) == 0; ++at) {
        const std::string& option = arguments[at];
        // Help and version answer as soon as they are met. A --printer value before them is only
        // stored, not parsed, so even a malformed one does not keep the help from showing.
        if (option == "--help" || option == "-h") return ToolHelp(stdout);
        if (option == "--version") return Version();
        if (option == "--printer" && at + 1 < arguments.size()) {
            leading.push_back(option);
            // The next word is the value whatever it looks like: --printer --help names a printer
            // called --help and shows no help.
            leading.push_back(arguments[++at]);
        } else if (option.rfind("--printer=", 0) == 0) {
            leading.push_back(option);
        } else if (option == "--printer") {
            return UsageError("", "option '--printer' needs a value");
        } else {
            return UsageError("", "unknown option " + Quoted(option) + " (see orvel-print --help)");
        }
    }
    // Reached with no arguments at all or with nothing but --printer options. The empty subcommand
    // name makes Complain leave out the subcommand part of its prefix.
    if (at == arguments.size()) return UsageError("", "which subcommand? (see orvel-print --help)");
    for (const Subcommand& subcommand : Subcommands())
        if (arguments[at] == subcommand.name) {
            // Options given before the subcommand come first, so its own --printer wins.
            leading.insert(leading.end(), arguments.begin() + long(at) + 1, arguments.end());
            return subcommand.run(leading);
        }
    return UsageError("",
                      "unknown subcommand " + Quoted(arguments[at]) + " (see orvel-print --help)");
}
