/* Prints the sample receipt: a logo picture, styled text, a linear barcode, a host-encoded QR
 * code, a PDF417 and a DataMatrix symbol, and a cut. See printer_choice.h for the arguments;
 * ORVEL_LOGO names the logo picture (default examples/logo.png). */
#include "orvelprintsdk.h"
#include "printer_choice.h"

struct step {
    const char* what;
    int failed;
};

static int line(const char* text) {
    return PrintString(text, 0);
}

int main(int argc, char** argv) {
    if (open_printer_from_arguments(argc, argv) != 0) return 1;
    const char* logo = getenv("ORVEL_LOGO") ? getenv("ORVEL_LOGO") : "examples/logo.png";

    SetClean();
    SetAlignment(1);
    struct step steps[] = {
        {"logo", PrintDiskimgfile(logo)},
        {"shop name", SetSizetext(2, 2) | SetBold(1) | line("ORVEL COFFEE") | SetBold(0) |
                          SetSizetext(1, 1) | line("12 Harbour Street")},
        {"items", SetAlignment(0) | line("1 x Espresso                        2.40") |
                      line("1 x Croissant                       1.90") |
                      line("1 x Orange juice                    3.10")},
        {"total", SetBold(1) | line("TOTAL                         EUR  7.40") | SetBold(0) |
                      PrintFeedline(1)},
        {"barcode", SetAlignment(1) | Print1Dbar(2, 60, 0, 2, 10, "ORV-000742")},
        {"QR code", PrintQrcode("https://orvel.example/r/000742", 5, 0, 0) | PrintFeedline(1)},
        {"PDF417",
         PrintPdf417(2, 3, 0, 0, "ORVEL receipt 000742 total 7.40 EUR") | PrintFeedline(1)},
        {"DataMatrix", PrintDataMatrix("ORV-000742", 5) | PrintFeedline(1)},
        {"thanks", line("Thank you!") | PrintFeedline(3)},
        {"cut", PrintCutpaper(0)},
    };
    int failed = 0;
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        if (steps[i].failed) {
            fprintf(stderr, "failed: %s\n", steps[i].what);
            failed = 1;
        }
    }
    SetClose();
    printf(failed ? "The receipt was not printed completely.\n" : "Receipt printed.\n");
    return failed;
}
