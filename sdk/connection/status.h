// One attempt of each status query, and the link test they start with. Internal: the
// exported GetStatus and GetStatusspecial retry these under the API mutex.
#ifndef ORVEL_SDK_STATUS_H
#define ORVEL_SDK_STATUS_H

// 1 when the link is open, otherwise 0 (no modem line is read).
int GetCtsStatus();
// One pass over the DLE EOT 1-4 requests; the caller holds the API mutex. Code 0-8.
int GetStatusG();
// One pass over DLE EOT 1 and 5; the caller holds the API mutex. Code 0-8.
int GetStatusspecialG();

#endif
