/* Prints a short receipt of plain text lines. See printer_choice.h for the arguments. */
#include "orvelprintsdk.h"
#include "printer_choice.h"

int main(int argc, char** argv) {
    if (open_printer_from_arguments(argc, argv) != 0) return 1;
    static const char init[] = {0x1B, 0x40};
    int failed = PrintTransmit((char*)init, sizeof init);
    failed |= PrintString("ORVEL COFFEE", 0);
    failed |= PrintString("1 x Espresso          2.40", 0);
    failed |= PrintString("1 x Croissant         1.90", 0);
    failed |= PrintString("TOTAL                 4.30", 0);
    failed |= PrintString("Thank you!", 0);
    SetClose();
    printf(failed ? "Printing failed.\n" : "Printed.\n");
    return failed ? 1 : 0;
}
