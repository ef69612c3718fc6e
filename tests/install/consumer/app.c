/* An application built against the installed SDK: it must compile as C and link. */
#include <orvelprintsdk.h>

int main(void) {
    /* No printer here: choosing an unknown link kind fails cleanly. */
    return SetDevname(4, "none", 0) == 1 && SetInit() == 1 ? 0 : 1;
}
