/*
 * Repeats nanosleep on the time it reports as left whenever a signal interrupts it.
 */
#include "connection/pause.h"

#include <cerrno>
#include <ctime>

void PauseMicroseconds(long microseconds) {
    if (microseconds <= 0) return;
    timespec left{microseconds / 1000000, (microseconds % 1000000) * 1000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}
