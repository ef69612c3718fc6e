// Protocol pauses: sleeps that resume after a signal until the whole time has passed.
#ifndef ORVEL_SDK_PAUSE_H
#define ORVEL_SDK_PAUSE_H

void PauseMicroseconds(long microseconds);
inline void PauseMilliseconds(long milliseconds) {
    PauseMicroseconds(milliseconds * 1000);
}

#endif
