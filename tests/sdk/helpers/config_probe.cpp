// Runs ReadConfig as a program of its own and prints the connection state it produced,
// so tests can place Config.ini next to it. With the argument "init" it runs SetInit instead
// (which reads Config.ini when no link kind was chosen), prints its result first and, when the
// link opened, sends the two bytes "ok" over it.
#include "connection/link_state.h"
#include "orvelprintsdk.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const bool init = argc > 1 && strcmp(argv[1], "init") == 0;
    if (init) {
        const int opened = SetInit();
        printf("SetInit=%d ", opened);
        char ok[] = {'o', 'k'};
        if (opened == 0) PrintTransmit(ok, sizeof ok);
    } else {
        ReadConfig();
    }
    printf("DevType=%d PID=%d Baudrate=%d Timeout=%d DevName=[", m_iDevType, m_iPID, m_iBaudrate,
           m_Timeout);
    for (const char* c = m_cDevName ? m_cDevName : "(null)"; *c; ++c) {
        if (*c == '\r')
            printf("\\r");
        else
            putchar(*c);
    }
    printf("]\n");
    if (init) SetClose();
    return 0;
}
