/* An application built against the installed libraries: it must compile as C, link with the
 * SDK and the print data library in either order, and reach each library's own functions
 * (the SDK exports a pointer named like the print data library's Data1Release). */
#include <orvelprintdata1.h>
#include <orvelprintsdk.h>

int main(void) {
    /* No printer here: choosing an unknown link kind fails cleanly. */
    if (SetDevname(4, "none", 0) != 1 || SetInit() != 1) return 1;
    if (Data1PrintFeedline(5) != 3 || Data1GetPrintDataL() == 0) return 1;
    return Data1Release() == 0 && Data1GetPrintDataL() == 0 ? 0 : 1;
}
