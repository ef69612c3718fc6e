/* An application in C that links both libraries, built once with each library first on its
 * link line. Its own calls of the print data library's functions, Data1Release included, and
 * the SDK's PrintDataMatrix must each reach their own definitions. Exits 0 only when they do. */
#include "orvelprintdata1.h"
#include "orvelprintsdk.h"

#include <stdio.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const int direct = Data1PrintDataMatrix("ABC", 2);
    const int held = Data1GetPrintDataL() != NULL;
    const int released = Data1Release() == 0 && Data1GetPrintDataL() == NULL;
    SetDevname(2, argv[1], 0);
    if (SetInit() != 0) return 2;
    const int printed = PrintDataMatrix("ABC", 2);
    printf("direct=%d held=%d released=%d printed=%d\n", direct, held, released, printed);
    SetClose();
    return direct == 248 && held && released && printed == 0 ? 0 : 1;
}
