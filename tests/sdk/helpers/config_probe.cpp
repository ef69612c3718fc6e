// Runs ReadConfig as a program of its own and prints the connection state it produced,
// so tests can place Config.ini next to it.
#include "connection/link_state.h"
#include "orvelprintsdk.h"

#include <cstdio>

int main() {
    ReadConfig();
    printf("DevType=%d PID=%d Baudrate=%d Timeout=%d DevName=[", m_iDevType, m_iPID, m_iBaudrate,
           m_Timeout);
    for (const char* c = m_cDevName ? m_cDevName : "(null)"; *c; ++c) {
        if (*c == '\r')
            printf("\\r");
        else
            putchar(*c);
    }
    printf("]\n");
    return 0;
}
